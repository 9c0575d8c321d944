/*
 * Translates in both directions between the program's view and a dialog host. RunMainDialog runs
 * the modal dialog with a BridgedHandler, which wraps the new window in a BridgedView and hands
 * that to the events. From then on the program calls the view, which answers with control texts
 * and progress-bar messages, while button and menu commands come back through the handler. The
 * strip has its own cycle inside the view: OpenStrip makes, resets and places it, StepStrip shows
 * and advances it, and CloseStrip destroys it.
 */
#include "programs/dialogs_bridge.h"

#include "res/resource_ids.h"

namespace tavrin {

namespace {

// Its low four bits are zero, so the command comes through the 0xFFF0 mask in OnSysCommand
// unchanged.
constexpr unsigned kAboutCommand = 16;
constexpr unsigned kMbIconError = 0x10;
constexpr int kStripBottomMargin = 150;

// Shared by the dialog's bar and the strip, which differ only in how a message is sent. With a
// range of 0 to steps and a step of 1, 40 kPbmStepIt messages fill a bar set up for 40.
template <typename Send>
void ResetProgressControl(Send&& send, std::uint32_t steps) {
    send(kPbmSetPos, 0, 0);
    send(kPbmSetRange32, 0, static_cast<std::intptr_t>(steps));
    send(kPbmSetStep, 1, 0);
}

class BridgedView : public MainView {
  public:
    BridgedView(Desktop& desktop, DialogHost& dialogs, std::shared_ptr<DialogWindow> window)
        : desktop_(desktop), dialogs_(dialogs), window_(std::move(window)) {}

    void ShowDeviceVersion(const std::string& text) override {
        window_->SetControlText(IDC_FIRMWARE_VERSION, text);
    }
    void ShowStatus(const std::string& text) override {
        window_->SetControlText(IDC_STATUS_TEXT, text);
    }
    void EnableButton(ViewButton button, bool enabled) override {
        window_->EnableControl(button == ViewButton::Upgrade ? IDC_UPGRADE : IDC_CLOSE, enabled);
    }
    void OfferAbout(const std::string& text) override {
        window_->AppendSystemMenuItem(kAboutCommand, text);
    }
    void ShowAbout() override { dialogs_.RunAboutBox(); }

    void BeginProgress(std::uint32_t total) override {
        ResetProgressControl(
            [this](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
                window_->SendControlMessage(IDC_PROGRESS, message, wParam, lParam);
            },
            total);
    }
    void StepProgress() override {
        window_->SendControlMessage(IDC_PROGRESS, kPbmStepIt, 0, 0);
        window_->UpdateAndShow();
    }
    // The bar stays where the last step left it; the next BeginProgress sets it back to 0.
    void EndProgress() override {}

    bool OpenStrip(std::uint32_t total) override {
        // When no strip can be made, strip_ is null, which turns StepStrip and CloseStrip into
        // no-ops, so the caller may go on without one.
        strip_ = dialogs_.CreateStrip(*window_);
        if (!strip_) return false;
        strip_->Show(false);  // the template makes it visible; it shows at the first step
        ResetProgressControl(
            [this](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
                strip_->SendProgressMessage(message, wParam, lParam);
            },
            total);
        // Centred by width and height, its middle above the bottom edge.
        const Rect created = strip_->WindowRect();
        const int width = created.right - created.left;
        const int height = created.bottom - created.top;
        // On a 1024 x 768 screen a 300 x 40 strip goes to x = 512 - 150 = 362 and y = 768 - 20 -
        // 150 = 598, which puts its middle at 618, 150 above the bottom edge.
        strip_->MoveBehindParent(desktop_.SystemMetric(kSmCxScreen) / 2 - width / 2,
                                 desktop_.SystemMetric(kSmCyScreen) - height / 2 -
                                     kStripBottomMargin);
        return true;
    }
    void StepStrip() override {
        if (!strip_) return;
        // Asked for at each step, but it is the first that brings up the strip, by then reset and
        // in its place.
        strip_->Show(true);
        strip_->SendProgressMessage(kPbmStepIt, 0, 0);
        strip_->Update();
    }
    void CloseStrip() override {
        if (!strip_) return;
        strip_->Destroy();
        strip_.reset();
    }

    void EndDialog(int endCode) override { window_->EndDialog(endCode); }

  private:
    Desktop& desktop_;
    DialogHost& dialogs_;
    // Shared ownership keeps the window object alive as long as the view; the desktop and the
    // dialog host are plain references and must outlive it.
    std::shared_ptr<DialogWindow> window_;
    std::unique_ptr<StripWindow> strip_;
};

class BridgedHandler : public DialogHandler {
  public:
    BridgedHandler(Desktop& desktop, DialogHost& dialogs, MainViewEvents& events)
        : desktop_(desktop), dialogs_(dialogs), events_(events) {}

    bool OnInitDialog(std::shared_ptr<DialogWindow> window) override {
        window->SetIcon(IDI_APP_ICON);
        events_.OnInitDialog(std::make_shared<BridgedView>(desktop_, dialogs_, window));
        return true;
    }
    void OnOK() override { events_.OnOK(); }
    void OnCancel() override { events_.OnCancel(); }
    void OnSysCommand(unsigned command) override {
        if ((command & 0xFFF0u) == kAboutCommand) events_.OnAbout();
    }
    bool WorkRunning() const override { return events_.WorkRunning(); }

  private:
    Desktop& desktop_;
    DialogHost& dialogs_;
    MainViewEvents& events_;
};

}  // namespace

void DialogsBridge::ShowNotice(NoticeKind kind, const std::string& text,
                               const std::string* caption) {
    unsigned style = kMbOk;
    switch (kind) {
        case NoticeKind::Information:
            style |= kMbIconInformation;
            break;
        case NoticeKind::Warning:
            style |= kMbIconExclamation;
            break;
        case NoticeKind::Error:
            style |= kMbIconError;
            break;
        case NoticeKind::SystemModal:
            style |= kMbSystemModal;
            break;
    }
    desktop_.MessageBox(text, caption, style);
}

bool DialogsBridge::AskYesNo(const std::string& text, const std::string& caption) {
    return desktop_.MessageBox(text, &caption, kMbYesNo | kMbIconExclamation) == kIdYes;
}

int DialogsBridge::RunMainDialog(MainViewEvents& events) {
    BridgedHandler handler(desktop_, dialogs_, events);
    // The handler lives in this stack frame, so the host may use it only until RunModal returns.
    return dialogs_.RunModal(IDD_FLASH_DIALOG, handler);
}

}  // namespace tavrin
