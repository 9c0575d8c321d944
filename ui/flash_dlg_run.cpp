// The dialog's side of the upgrade run: the worker, the progress the run
// reports, and its outcome on the screen.
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "res/resource_ids.h"
#include "ui/flash_dlg.h"
#include "ui/progress.h"
#include "upgrade/upgrade_run.h"

namespace tavrin {

namespace {

// Does `action` when the writing begins, and nothing at each step or the end.
class OnWritingBegins : public ProgressSink {
  public:
    explicit OnWritingBegins(std::function<void()> action) : action_(std::move(action)) {}
    void Begin(std::uint32_t) override { action_(); }
    void Step() override {}
    void End() override {}

  private:
    std::function<void()> action_;
};

}  // namespace

std::uint32_t CFlashDlg::FlashFirmwareThreadProc(CFlashDlg* dialog) {
    dialog->log_.LogMessage("CFlashDlg::FlashFirmwareThreadProc");
    try {
        dialog->FlashOS(0);
    } catch (...) {
        // Out of a std::thread an exception ends the process with no exit
        // code of ours: it ends the dialog instead, and DoModal hands it to
        // start-up like one from the dialog itself.
        dialog->KeepWorkerFailure(std::current_exception());
    }
    dialog->log_.LogMessage("CFlashDlg::FlashFirmwareThreadProc - Done");
    return 0;
}

void CFlashDlg::KeepWorkerFailure(std::exception_ptr failure) {
    workerFailure_ = std::move(failure);
    EndDialog(kEndClosed);
}

std::unique_ptr<ProgressSink> CFlashDlg::MakeRunProgress() {
    auto progress = std::make_unique<ProgressFanOut>();
    if (view_ && !SilentMode_) {
        // Once the device has accepted the start, before the bar is reset.
        progress->Add(std::make_unique<OnWritingBegins>([this] {
            EnableButton(ViewButton::Close, false);
            EnableButton(ViewButton::Upgrade, false);
            ShowStatus(IDS_UPGRADING);
        }));
        progress->Add(std::make_unique<DialogProgressBar>(*view_));
    }
    if (view_ && ProgressMode_) progress->Add(std::make_unique<StripProgress>(*view_));
    return progress;
}

void CFlashDlg::FlashOS(std::int32_t upgradeType) {
    Outcome outcome;
    {
        // The sinks go before the outcome is shown: a strip never outlives the run.
        const std::unique_ptr<ProgressSink> progress = MakeRunProgress();
        outcome = RunUpgrade(UpgradeRunParts{device_, platform_.processes, platform_.resources,
                                             *progress, log_, SilentMode_, RequestErrors()},
                             upgradeType);
    }
    Conclude(outcome);
}

}  // namespace tavrin
