// TavrinUpgrade.exe: builds the Windows platform, the log and the main dialog
// and runs the application object; its result is the process exit code.

#include "platform/win32/windows_include.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/flash_app.h"
#include "log/diagnostic_log.h"
#include "platform/win32/win32_platform.h"
#include "ui/flash_dlg.h"

namespace {

// The runtime has split the command line by the standard rules (blanks
// separate, double quotes group, backslashes escape a quote); the program's
// own path is left out.
std::vector<std::string> ProgramArguments() {
    std::vector<std::string> arguments;
    for (int i = 1; i < __argc; ++i) arguments.emplace_back(__argv[i]);
    return arguments;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    tavrin::Win32Platform windows;
    tavrin::Platform& platform = windows.Get();
    tavrin::DiagnosticLog log(platform.clock, platform.logFiles);

    const std::int32_t exitCode = tavrin::RunFlashApp(
        platform, log,
        [&]() -> std::unique_ptr<tavrin::MainDialog> {
            return std::make_unique<tavrin::CFlashDlg>(platform, log);
        },
        ProgramArguments(), tavrin::kSingleInstanceMutexName);
    // The whole 32 bits: 0x80000001 leaves the process as 2,147,483,649.
    return static_cast<int>(exitCode);
}
