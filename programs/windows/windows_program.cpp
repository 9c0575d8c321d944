#include "programs/windows/windows_program.h"

#include "platform/win32/windows_include.h"
#undef MessageBox

#include <cstdlib>
#include <memory>

#include "app/flash_app.h"
#include "log/diagnostic_log.h"
#include "platform/platform.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_device_database.h"
#include "platform/win32/win32_dialog_host.h"
#include "platform/win32/win32_kernel_io.h"
#include "platform/win32/win32_log_file_system.h"
#include "platform/win32/win32_process_host.h"
#include "platform/win32/win32_process_list.h"
#include "platform/win32/win32_resources.h"
#include "ui/flash_dlg.h"

namespace tavrin {

std::int32_t RunWindowsProgram(const DeviceSide& device, const std::vector<std::string>& arguments,
                               const PlatformWrap& wrap) {
    Win32LogFileSystem logFiles;
    Win32ProcessHost process;
    Win32Resources resources;
    Win32Desktop desktop;
    Win32DialogHost dialogs;
    const Platform direct{device.clock, logFiles,       process, device.processes, resources,
                          device.io,    device.devices, desktop, dialogs};
    DiagnosticLog log(direct.clock, direct.logFiles);
    // Declared after the log: what the wrapper keeps goes before the log does.
    WrappedPlatform run = wrap ? wrap(direct, log) : WrappedPlatform{direct, nullptr};
    Platform& platform = run.platform;

    return RunFlashApp(
        platform, log,
        [&]() -> std::unique_ptr<MainDialog> { return std::make_unique<CFlashDlg>(platform, log); },
        arguments, kSingleInstanceMutexName);
}

std::int32_t RunOnRealDevice(const PlatformWrap& wrap) {
    Win32Clock clock;
    Win32KernelIo io;
    Win32DeviceDatabase devices;
    Win32ProcessList processes;
    return RunWindowsProgram(DeviceSide{clock, io, devices, processes}, ProgramArguments(), wrap);
}

std::vector<std::string> ProgramArguments() {
    std::vector<std::string> arguments;
    for (int i = 1; i < __argc; ++i) arguments.emplace_back(__argv[i]);
    return arguments;
}

}  // namespace tavrin
