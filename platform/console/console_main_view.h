// The main dialog in the terminal, as the program's view. It keeps the
// dialog's lines and buttons and, once shown, prints every visible change as
// it happens, one line per change, and puts the dialog into the panel's
// picture. It also opens the About box and the progress strip. Any thread
// may call it; once the dialog is destroyed every call does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/console_strip.h"
#include "platform/console/console_terminal.h"
#include "platform/console/screen_picture.h"
#include "platform/view.h"

namespace tavrin {

class ConsoleMainView : public MainView {
  public:
    // `printed`: false keeps the dialog silent in the terminal although it
    // is on the screen (silent and progress modes).
    ConsoleMainView(ConsoleTerminal& terminal, bool printed);

    // MainView.
    void ShowDeviceVersion(const std::string& text) override;
    void ShowStatus(const std::string& text) override;
    void EnableButton(ViewButton button, bool enabled) override;
    void OfferAbout(const std::string& text) override;
    void ShowAbout() override;
    void BeginProgress(std::uint32_t total) override;
    void StepProgress() override;
    void EndProgress() override;
    bool OpenStrip(std::uint32_t total) override;
    void StepStrip() override;
    void CloseStrip() override;
    void EndDialog(int endCode) override;

    // For the modal loop, which holds the terminal's lock.
    void Show(const ConsoleTerminal::Lock& lock);     // prints the whole dialog once
    void Destroy(const ConsoleTerminal::Lock& lock);  // the dialog is gone
    bool Ended(const ConsoleTerminal::Lock& lock) const;
    int EndCode(const ConsoleTerminal::Lock& lock) const;
    bool IsEnabled(const ConsoleTerminal::Lock& lock, ViewButton button) const;
    bool OffersAbout(const ConsoleTerminal::Lock& lock) const;
    bool Printed() const { return printed_; }

  private:
    struct Control {
        ControlKind kind;
        const char* tag;  // what the console prints the control's changes under
        char key;         // a button's key on the panel
        std::string text;
        bool enabled;
    };

    Control& ButtonControl(ViewButton button);
    bool Printing() const { return printed_ && visible_ && !destroyed_; }
    void SetText(Control& control, const std::string& text);
    void PrintControl(const ConsoleTerminal::Lock& lock, const Control& control);
    // The caption, every control and, when the dialog is not drawn, the words
    // that press its buttons.
    void PrintWhole(const ConsoleTerminal::Lock& lock);
    // Puts the dialog as it now looks into the terminal's picture.
    void Publish(const ConsoleTerminal::Lock& lock);
    int Percent() const { return PercentDone(progressDone_, progressTotal_); }

    ConsoleTerminal& terminal_;
    const bool printed_;
    std::vector<Control> controls_;  // top to bottom
    std::uint32_t progressTotal_ = 0;
    std::uint32_t progressDone_ = 0;
    int shownPercent_ = 0;
    bool offersAbout_ = false;
    bool visible_ = false;
    bool destroyed_ = false;
    std::optional<int> endCode_;
    ConsoleStrip strip_;
};

}  // namespace tavrin
