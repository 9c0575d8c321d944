// One dialog window in the terminal. It keeps its controls' state and, once
// shown, prints every visible change as it happens, one line per change.
// Any thread may call it; after the window is destroyed every call does
// nothing and returns 0.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/console_terminal.h"
#include "platform/console/dialog_templates.h"
#include "platform/console/progress_bar_state.h"
#include "platform/dialogs.h"

namespace tavrin {

class ConsoleDialogWindow : public DialogWindow {
  public:
    // `printed`: false keeps the window silent in the terminal although it
    // is on the screen (the main dialog of silent and progress modes).
    ConsoleDialogWindow(ConsoleTerminal& terminal, const DialogTemplate& dialog, bool printed);

    // DialogWindow.
    void SetControlText(int controlId, const std::string& text) override;
    void EnableControl(int controlId, bool enable) override;
    std::intptr_t SendControlMessage(int controlId, unsigned message, std::uintptr_t wParam,
                                     std::intptr_t lParam) override;
    void UpdateAndShow() override;
    void EndDialog(int endCode) override;
    void AppendSystemMenuItem(unsigned command, const std::string& text) override;

    // For the modal loop, which holds the terminal's lock.
    void Show(const ConsoleTerminal::Lock& lock);     // prints the whole window once
    void Destroy(const ConsoleTerminal::Lock& lock);  // the window is gone
    bool Ended(const ConsoleTerminal::Lock& lock) const;
    int EndCode(const ConsoleTerminal::Lock& lock) const;
    bool IsEnabled(const ConsoleTerminal::Lock& lock, int controlId) const;
    // The command of the system menu's last item added; none without one.
    std::optional<unsigned> SystemMenuCommand(const ConsoleTerminal::Lock& lock) const;
    bool IsDestroyed(const ConsoleTerminal::Lock& lock) const;

  private:
    struct Control {
        ControlTemplate fromTemplate;
        std::string text;
        bool enabled;
        ProgressBarState bar;
        int shownPercent = 0;
    };

    Control* Find(int controlId);
    bool Printing() const { return printed_ && visible_ && !destroyed_; }
    void PrintControl(const ConsoleTerminal::Lock& lock, Control& control);
    void PrintButton(const ConsoleTerminal::Lock& lock, const Control& control);
    // Puts the window as it now looks into the terminal's picture.
    void Publish(const ConsoleTerminal::Lock& lock);

    ConsoleTerminal& terminal_;
    const std::string caption_;
    const bool printed_;
    std::vector<Control> controls_;
    std::vector<unsigned> systemMenuCommands_;
    bool visible_ = false;
    bool destroyed_ = false;
    std::optional<int> endCode_;
};

}  // namespace tavrin
