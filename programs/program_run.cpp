/*
 * Builds the platform and its log, in that order because the log takes its clock and files from
 * the platform, then drives the application on both.
 */
#include "programs/program_run.h"

#include "ui/flash_dlg.h"

namespace tavrin {

std::unique_ptr<MainDialog> MakeFlashDialog(Platform& platform, DiagnosticLog& log) {
    return std::make_unique<CFlashDlg>(platform, log);
}

std::int32_t RunProgram(const DeviceSide& device, const HostSide& host, const RunSettings& settings,
                        const MainDialogMaker& makeDialog) {
    Platform platform{device, host};
    DiagnosticLog log(platform.clock, platform.logFiles);
    return RunApplication(platform, log, settings, makeDialog);
}

std::int32_t RunApplication(Platform& platform, DiagnosticLog& log, const RunSettings& settings,
                            const MainDialogMaker& makeDialog) {
    // The maker is passed on unrun and refers to this call's own arguments, so it must not be kept
    // beyond the call.
    return RunFlashApp(
        platform, log, [&] { return makeDialog(platform, log); }, settings.arguments,
        settings.lockName);
}

}  // namespace tavrin
