// Modal dialogs, the About box and the progress strip in the terminal.
//
// The modal loop runs on the thread that calls RunModal and makes every
// handler call there: the words typed press the buttons (a disabled button
// ignores the press, as on the screen) and the end of input can stand for
// the Close button. Other threads change the window through DialogWindow and
// end it with EndDialog at any time; the loop wakes for each change.
#pragma once

#include <memory>

#include "platform/console/console_terminal.h"
#include "platform/dialogs.h"

namespace tavrin {

class ConsoleDialogHost : public DialogHost {
  public:
    explicit ConsoleDialogHost(ConsoleTerminal& terminal) : terminal_(terminal) {}

    // How the next modal dialogs appear. `printed` false: the window is on
    // the screen but the terminal shows nothing of it. `closeAtEndOfInput`:
    // once every line is handled, the input has ended and the dialog is idle
    // (the handler says no work it started still runs, no message box open), the
    // end of input presses Close if Close is enabled. Both start true; call
    // before RunModal.
    void SetPresentation(bool printed, bool closeAtEndOfInput);

    int RunModal(int templateId, DialogHandler& handler) override;
    void RunAboutBox() override;
    // Null when `parent` is a console window that is gone.
    std::unique_ptr<StripWindow> CreateStrip(DialogWindow& parent) override;

  private:
    ConsoleTerminal& terminal_;
    bool printed_ = true;
    bool closeAtEndOfInput_ = true;
};

}  // namespace tavrin
