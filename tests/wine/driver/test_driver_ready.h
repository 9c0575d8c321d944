// Waiting for the test driver, for the helpers that run the product against
// it (the launcher, the UI driver): the driver loads its scenario and starts
// its device nodes when the wineserver starts it, which takes a few seconds.
// Test code only.
#pragma once

#include <windows.h>

#include <string>

#include "tests/wine/driver/test_driver_control.h"

namespace tavrin {
namespace wine {

constexpr DWORD kTestDriverWaitMs = 60000;

// Empty once the driver is ready; else why it is not (the driver's own word
// on its scenario, or that it never answered).
inline std::string WaitForTestDriver() {
    tavrin_test_ready ready{};
    for (DWORD waited = 0; waited < kTestDriverWaitMs; waited += 100) {
        HANDLE control = CreateFileA(TAVRIN_TEST_CONTROL_PATH, GENERIC_READ | GENERIC_WRITE, 0,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        if (control != INVALID_HANDLE_VALUE) {
            DWORD returned = 0;
            const BOOL ok = DeviceIoControl(control, TAVRIN_TEST_IOCTL_READY, nullptr, 0, &ready,
                                            sizeof ready, &returned, nullptr);
            CloseHandle(control);
            if (ok && ready.state == TAVRIN_TEST_READY) return {};
            if (ok && ready.state == TAVRIN_TEST_FAILED) {
                ready.message[sizeof ready.message - 1] = '\0';
                return std::string("test driver: ") + ready.message;
            }
        }
        Sleep(100);
    }
    return "test driver: not ready after " + std::to_string(kTestDriverWaitMs) + " ms";
}

}  // namespace wine
}  // namespace tavrin
