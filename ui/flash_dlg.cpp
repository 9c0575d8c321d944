#include "ui/flash_dlg.h"

#include <exception>
#include <functional>
#include <utility>

#include "res/resource_ids.h"
#include "ui/about_dlg.h"
#include "upgrade/device_verdict.h"
#include "upgrade/firmware_version.h"

namespace tavrin {

CFlashDlg::CFlashDlg(Platform& platform, DiagnosticLog& log)
    : platform_(platform), log_(log), device_(platform, log) {}

CFlashDlg::~CFlashDlg() {
    log_.LogMessage("CFlashDlg::~CFlashDlg\n");
    // The worker may still be finishing a run whose dialog is gone; it must
    // be done with this object and the device before either is taken down.
    worker_.Join();
}

void CFlashDlg::SetOptions(bool silent, bool check, bool progress, const char* text,
                           std::uint32_t hex) {
    SilentMode_ = silent;
    ProgressMode_ = progress;
    CheckMode_ = check;
    // `text` and `hex` (the v and i options) are accepted and not used.
    (void)text;
    (void)hex;
    device_.Open();  // a device that cannot be opened shows up as count 0
}

int CFlashDlg::DoModal() {
    const int endCode = platform_.ui.RunMainDialog(
        *this, SilentMode_ ? DialogPresentation::Silent : DialogPresentation::Interactive);
    // A worker still running has ended the dialog (a silent outcome) and
    // is about to return; once it has, what it could not handle is ours.
    worker_.Join();
    if (workerFailure_) std::rethrow_exception(std::exchange(workerFailure_, nullptr));
    // What the run's ending left for after the dialog, here on the dialog's
    // thread: its window is gone and the worker no longer touches the device.
    // Only when the dialog ended as that ending said.
    const std::function<void()> afterDialog = std::exchange(afterDialog_, nullptr);
    if (afterDialog && endCode == kEndUpgradeComplete) afterDialog();
    return endCode;
}

std::int32_t CFlashDlg::GetResultCode() const {
    return ResultCode_.load();
}

void CFlashDlg::OnCancel() {
    // Ending the dialog here would leave the worker writing the firmware with
    // nothing on the screen, and a silent run would exit 0 whatever the run's
    // outcome: the run ends the dialog itself when it is done.
    if (UpgradeRunning()) {
        log_.LogMessage("OnCancel - upgrade running, request ignored\n");
        return;
    }
    EndDialog(kEndClosed);
}

void CFlashDlg::OnAbout() {
    if (!view_) return;
    CAboutDlg about(*view_);
    about.DoModal();
}

std::string CFlashDlg::Text(unsigned textId) {
    return platform_.resources.LoadText(textId);
}

void CFlashDlg::ShowDeviceVersion(const std::string& text) {
    if (view_) view_->ShowDeviceVersion(text);
}

void CFlashDlg::ShowStatus(unsigned textId) {
    if (view_) view_->ShowStatus(Text(textId));
}

void CFlashDlg::EnableButton(ViewButton button, bool enable) {
    if (view_) view_->EnableButton(button, enable);
}

void CFlashDlg::EndDialog(int endCode) {
    dialogEnded_ = true;
    if (view_) view_->EndDialog(endCode);
}

void CFlashDlg::ShowUnknownVersion() {
    ShowDeviceVersion(Text(IDS_CURRENT_VERSION) + Text(IDS_UNKNOWN_VERSION));
}

RequestErrorNotice CFlashDlg::RequestErrors() {
    return [this](const std::string& text, const std::string& caption) {
        platform_.ui.ShowNotice(NoticeKind::Information, text, &caption);
    };
}

void CFlashDlg::Conclude(Outcome outcome) {
    const RunEnding ending = EndingOf(outcome, SilentMode_);
    if (!SilentMode_) {
        const OutcomeRule& rule = RuleOf(outcome);
        ShowOutcomeBox(rule);
        if (rule.unknownVersion) ShowUnknownVersion();
        if (rule.statusText != 0) ShowStatus(rule.statusText);
        ApplyButtonChange(ViewButton::Close, rule.close);
        ApplyButtonChange(ViewButton::Upgrade, rule.upgrade);
    }
    if (ending.endCode) {
        ResultCode_ = ending.resultCode;  // start-up reads it once the dialog has ended
        EndDialog(*ending.endCode);
    }
    StartRedetection(ending.redetection);
}

void CFlashDlg::StartRedetection(RedetectionRuns where) {
    switch (where) {
        case RedetectionRuns::Never:
            return;
        case RedetectionRuns::OnWorker:
            HandleDeviceArrival();  // shown, not kept: an interactive run ends 0
            EnableButton(ViewButton::Close, true);
            return;
        case RedetectionRuns::AfterDialog:
            // Read by DoModal only after it has joined this worker.
            afterDialog_ = [this] { ResultCode_ = HandleDeviceArrival(); };
            return;
    }
}

bool CFlashDlg::GoOnDespite(Outcome outcome) {
    if (SilentMode_) {
        Conclude(outcome);
        return false;
    }
    return ShowOutcomeBox(RuleOf(outcome));
}

bool CFlashDlg::ShowOutcomeBox(const OutcomeRule& rule) {
    switch (rule.box) {
        case OutcomeBox::None:
            return true;
        case OutcomeBox::Text: {
            // The application's name as caption, so the user sees which program speaks.
            const std::string caption = platform_.resources.ApplicationName();
            platform_.ui.ShowNotice(NoticeKind::Warning, Text(rule.boxText), &caption);
            return true;
        }
        case OutcomeBox::Plain:
            platform_.ui.ShowNotice(NoticeKind::Warning, Text(rule.boxText), nullptr);
            return true;
        case OutcomeBox::Question: {
            const std::string caption = Text(IDS_QUESTION_CAPTION);
            return platform_.ui.AskYesNo(Text(rule.boxText), caption);
        }
    }
    return true;
}

void CFlashDlg::ApplyButtonChange(ViewButton button, ButtonChange change) {
    if (change != ButtonChange::Keep) EnableButton(button, change == ButtonChange::Enable);
}

void CFlashDlg::StoreDeviceIdentity(const DeviceInfo& info) {
    const DeviceIdentity identity = IdentityOf(info);
    DeviceProductId_ = identity.productId;
    DeviceMajor_ = identity.firmware.major;
    DeviceMinor_ = identity.firmware.minor;
    DeviceDate_ = identity.firmware.date;
    FirmwareVersionText_ = FormatFirmwareVersion(DeviceMajor_, DeviceMinor_, DeviceDate_);
}

}  // namespace tavrin
