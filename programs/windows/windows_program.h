// The Windows program around the core: Win32 dialogs, message boxes,
// resources, log file, single-instance mutex and priority, with the device
// side (kernel I/O, device database, process list, clock) supplied by the
// entry point. TavrinUpgrade.exe hands in the real one, TavrinUpgradeEmu.exe
// the emulator's; nothing else differs between the two.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "log/diagnostic_log.h"
#include "platform/platform.h"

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

// What a wrapper makes of a run's platform: the platform the run uses, and
// whatever must live as long as the run does (a recorder).
struct WrappedPlatform {
    Platform platform;
    std::shared_ptr<void> keepAlive;
};

// Builds the platform of a run from the direct one, given the run's log.
// The product has none.
using PlatformWrap = std::function<WrappedPlatform(const Platform& direct, DiagnosticLog& log)>;

// Runs the application object's whole life on `device`; returns the 32-bit
// exit code. `arguments` leaves out the program's own path.
std::int32_t RunWindowsProgram(const DeviceSide& device, const std::vector<std::string>& arguments,
                               const PlatformWrap& wrap = nullptr);

// The same on the real device side: the drivers' kernel I/O, the system's
// device database and process list, and the system clock.
std::int32_t RunOnRealDevice(const PlatformWrap& wrap = nullptr);

// Records every call to the device side into the file TAVRIN_RECORD names
// (read through the wide API, so any path of the user's works), when it names
// one; null when it names none. For the maintainer's and the emulator-backed
// programs only: the product reads no environment variable. A path that can
// never take a recording (RecordingPathProblem; `replayPath` is the recording
// the run replays, empty for none) leaves *refusal saying why: the program is
// then not to start. Otherwise *refusal is empty.
PlatformWrap RecordingFromEnvironment(const std::string& replayPath, std::string* refusal);

// The command line as the runtime has split it (blanks separate, double
// quotes group, backslashes escape a quote), without the program's own path.
std::vector<std::string> ProgramArguments();

}  // namespace tavrin
