// TavrinUpgrade.exe: the product. The device side is the real one: the
// drivers' kernel I/O, the system's device database and process list, and
// the system clock.

#include "platform/win32/windows_include.h"

#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_device_database.h"
#include "platform/win32/win32_kernel_io.h"
#include "platform/win32/win32_process_list.h"
#include "platform/win32/win32_program.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    tavrin::Win32Clock clock;
    tavrin::Win32KernelIo io;
    tavrin::Win32DeviceDatabase devices;
    tavrin::Win32ProcessList processes;
    const std::int32_t exitCode = tavrin::RunWindowsProgram(
        tavrin::DeviceSide{clock, io, devices, processes}, tavrin::ProgramArguments());
    // The whole 32 bits: 0x80000001 leaves the process as 2,147,483,649.
    return static_cast<int>(exitCode);
}
