#include "ui/flash_dlg.h"

#include <exception>
#include <utility>

#include "res/resource_ids.h"
#include "ui/about_dlg.h"
#include "upgrade/firmware_version.h"

namespace tavrin {

CFlashDlg::CFlashDlg(Platform& platform, DiagnosticLog& log)
    : platform_(platform), log_(log), device_(platform, log) {}

CFlashDlg::~CFlashDlg() {
    log_.LogMessage("CFlashDlg::~CFlashDlg\n");
    // The worker may still be finishing a run whose window is gone; it must
    // be done with this object and the device before either is taken down.
    if (WorkerThread_.joinable()) WorkerThread_.join();
    // The members go in reverse order: the device closes first.
}

void CFlashDlg::SetOptions(bool silent, bool check, bool progress, const char* text,
                           std::uint32_t hex) {
    SilentMode_ = silent;
    ProgressMode_ = progress;
    CheckMode_ = check;
    // `text` and `hex` (the v and i options) are accepted and not used.
    (void)text;
    (void)hex;
    device_.Open(silent);  // a device that cannot be opened shows up as count 0
}

int CFlashDlg::DoModal() {
    const int endCode = platform_.dialogs.RunModal(IDD_FLASH_DIALOG, *this);
    // A worker still running has ended the dialog (a silent outcome) and
    // is about to return; once it has, what it could not handle is ours.
    if (WorkerThread_.joinable()) WorkerThread_.join();
    if (workerFailure_) std::rethrow_exception(std::exchange(workerFailure_, nullptr));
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

void CFlashDlg::OnSysCommand(unsigned command) {
    if ((command & 0xFFF0u) == kAboutCommand) {
        CAboutDlg about(platform_.dialogs);
        about.DoModal();
    }
    // Every other command gets the window's default processing from the platform.
}

std::string CFlashDlg::Text(unsigned textId) {
    return platform_.resources.LoadText(textId);
}

void CFlashDlg::SetControlText(int controlId, const std::string& text) {
    if (window_) window_->SetControlText(controlId, text);
}

void CFlashDlg::EnableControl(int controlId, bool enable) {
    if (window_) window_->EnableControl(controlId, enable);
}

void CFlashDlg::EndDialog(int endCode) {
    if (window_) window_->EndDialog(endCode);
}

void CFlashDlg::ShowTextBox(unsigned textId) {
    const std::string caption = platform_.resources.ApplicationName();
    // A warning, not a question: one OK button, the exclamation icon.
    platform_.desktop.MessageBox(Text(textId), &caption, kMbOk | kMbIconExclamation);
}

RequestErrorNotice CFlashDlg::RequestErrors() {
    return [this](const std::string& text, const std::string& caption) {
        platform_.desktop.MessageBox(text, &caption, kMbOk | kMbIconInformation);
    };
}

void CFlashDlg::Conclude(Outcome outcome) {
    const OutcomeRule& rule = RuleOf(outcome);
    if (SilentMode_) {
        ResultCode_ = rule.resultCode;
        EndDialog(rule.endCode);
        return;
    }
    if (rule.resultKeptOnScreen) ResultCode_ = rule.resultCode;
    ShowOutcomeBox(rule);
    if (rule.unknownVersion) {
        SetControlText(IDC_FIRMWARE_VERSION, Text(IDS_CURRENT_VERSION) + Text(IDS_UNKNOWN_VERSION));
    }
    if (rule.statusText != 0) SetControlText(IDC_STATUS_TEXT, Text(rule.statusText));
    ApplyButtonChange(IDC_CLOSE, rule.close);
    ApplyButtonChange(IDC_UPGRADE, rule.upgrade);
    if (rule.redetect) {
        HandleDeviceArrival();
        EnableControl(IDC_CLOSE, true);
    }
}

bool CFlashDlg::GoOnDespite(Outcome outcome) {
    if (SilentMode_) {
        Conclude(outcome);
        return false;
    }
    return ShowOutcomeBox(RuleOf(outcome)) != kIdNo;
}

int CFlashDlg::ShowOutcomeBox(const OutcomeRule& rule) {
    switch (rule.box) {
        case OutcomeBox::None:
            return kIdOk;
        case OutcomeBox::Text:
            ShowTextBox(rule.boxText);
            return kIdOk;
        case OutcomeBox::Plain:
            return platform_.desktop.MessageBox(Text(rule.boxText), nullptr,
                                                kMbOk | kMbIconExclamation);
        case OutcomeBox::Question: {
            const std::string caption = Text(IDS_QUESTION_CAPTION);
            return platform_.desktop.MessageBox(Text(rule.boxText), &caption,
                                                kMbYesNo | kMbIconExclamation);
        }
    }
    return kIdOk;
}

void CFlashDlg::ApplyButtonChange(int controlId, ButtonChange change) {
    if (change != ButtonChange::Keep) EnableControl(controlId, change == ButtonChange::Enable);
}

void CFlashDlg::StoreDeviceIdentity(const DeviceInfo& info) {
    DeviceProductId_ = static_cast<std::uint16_t>(info.ProductId & 0xFFFF);
    const FirmwareVersionParts version = SplitFirmwareVersion(info.FirmwareVersion);
    DeviceMajor_ = version.major;
    DeviceMinor_ = version.minor;
    DeviceDate_ = version.date;
    FirmwareVersionText_ = FormatFirmwareVersion(DeviceMajor_, DeviceMinor_, DeviceDate_);
}

}  // namespace tavrin
