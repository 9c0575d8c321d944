// The Windows programs' parts: the host (Win32 dialogs, message boxes,
// resources, log file, single-instance mutex and priority), the real device
// side (the drivers' kernel I/O, the system's device database and process
// list, the system clock) and the command line. TavrinUpgrade.exe runs on
// both; TavrinUpgradeEmu.exe puts the emulator's device side under the same
// host; nothing else differs between them.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_device_database.h"
#include "platform/win32/win32_kernel_io.h"
#include "platform/win32/win32_log_file_system.h"
#include "platform/win32/win32_process_host.h"
#include "platform/win32/win32_process_list.h"
#include "platform/win32/win32_resources.h"
#include "platform/win32/win32_user_interface.h"

namespace tavrin {

class WindowsHost {
  public:
    HostSide Side() { return HostSide{logFiles_, process_, resources_, ui_}; }

  private:
    Win32LogFileSystem logFiles_;
    Win32ProcessHost process_;
    Win32Resources resources_;
    Win32UserInterface ui_;
};

class RealDeviceSide {
  public:
    DeviceSide Side() { return DeviceSide{clock_, io_, devices_, processes_}; }

  private:
    Win32Clock clock_;
    Win32KernelIo io_;
    Win32DeviceDatabase devices_;
    Win32ProcessList processes_;
};

// The command line as the runtime has split it (blanks separate, double
// quotes group, backslashes escape a quote), without the program's own path.
std::vector<std::string> ProgramArguments();

}  // namespace tavrin
