// The Windows program around the core: Win32 dialogs, message boxes,
// resources, log file, single-instance mutex and priority, with the device
// side (kernel I/O, device database, process list, clock) supplied by the
// entry point. TavrinUpgrade.exe hands in the real one, TavrinUpgradeEmu.exe
// the emulator's; nothing else differs between the two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/device_db.h"
#include "platform/kernel_io.h"
#include "platform/process.h"

namespace tavrin {

struct DeviceSide {
    Clock& clock;
    KernelIo& io;
    DeviceDatabase& devices;
    ProcessList& processes;
};

// Runs the application object's whole life on `device`; returns the 32-bit
// exit code. `arguments` leaves out the program's own path. A non-empty
// `recordingPath` records every call to the device side into that file; the
// product passes none.
std::int32_t RunWindowsProgram(const DeviceSide& device, const std::vector<std::string>& arguments,
                               const char* recordingPath = nullptr);

// The same on the real device side: the drivers' kernel I/O, the system's
// device database and process list, and the system clock.
std::int32_t RunOnRealDevice(const char* recordingPath);

// The command line as the runtime has split it (blanks separate, double
// quotes group, backslashes escape a quote), without the program's own path.
std::vector<std::string> ProgramArguments();

}  // namespace tavrin
