// TavrinUpgradeRecorder.exe: a maintainer's build of TavrinUpgrade.exe, never
// shipped. It is the product with one addition: when TAVRIN_RECORD names a
// file, every call the program makes to the device side (driver requests,
// the device database, the media-player check, the clock's sleeps) and what
// came back is written there, for replay against later builds. The product
// itself reads no environment variable.

#include "platform/win32/windows_include.h"
#undef MessageBox

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/flash_app.h"
#include "log/diagnostic_log.h"
#include "platform/win32/win32_platform.h"
#include "record/recorder.h"
#include "ui/flash_dlg.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    tavrin::Win32Platform windows;
    tavrin::DiagnosticLog log(windows.Get().clock, windows.Get().logFiles);

    std::unique_ptr<tavrin::Recorder> recorder;
    tavrin::Platform platform =
        tavrin::RecordingIfAsked(windows.Get(), std::getenv("TAVRIN_RECORD"), log, &recorder);

    std::vector<std::string> arguments;
    for (int i = 1; i < __argc; ++i) arguments.emplace_back(__argv[i]);
    const std::int32_t exitCode = tavrin::RunFlashApp(
        platform, log,
        [&]() -> std::unique_ptr<tavrin::MainDialog> {
            return std::make_unique<tavrin::CFlashDlg>(platform, log);
        },
        arguments, tavrin::kSingleInstanceMutexName);
    return static_cast<int>(exitCode);
}
