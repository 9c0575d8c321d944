// The program's user interface in the terminal: notices and questions as
// message boxes, and the main dialog's modal loop.
//
// The loop runs on the thread that calls RunMainDialog and makes every event
// call there: the words typed press the buttons (a disabled button ignores
// the press, as on the screen) and the end of input can stand for the Close
// button. Other threads change the dialog through its view and end it at any
// time; the loop wakes for each change.
#pragma once

#include <string>

#include "platform/console/console_terminal.h"
#include "platform/view.h"

namespace tavrin {

class ConsoleUserInterface : public UserInterface {
  public:
    // `screen`: the panel that draws the terminal's picture, attached to
    // `terminal` for as long as this interface lives (it must outlive it);
    // null for the lines.
    explicit ConsoleUserInterface(ConsoleTerminal& terminal, ConsoleScreen* screen = nullptr);
    ~ConsoleUserInterface() override;
    ConsoleUserInterface(const ConsoleUserInterface&) = delete;
    ConsoleUserInterface& operator=(const ConsoleUserInterface&) = delete;

    // Prints the caption and the text under the tag "message" and waits, on
    // the calling thread, for the answer typed (at the end of input OK, and
    // No to a question). Other threads go on meanwhile.
    void ShowNotice(NoticeKind kind, const std::string& text, const std::string* caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;

    // An interactive dialog is printed (or drawn), and once every line is
    // handled, the input has ended and the dialog is idle (no work it
    // started still runs, no message box open), the end of input presses
    // Close if Close is enabled. A silent one is on the screen, but the
    // terminal shows nothing of it, it opens no About box and only the run
    // (or a Close typed) ends it.
    int RunMainDialog(MainViewEvents& events, DialogPresentation presentation) override;

  private:
    bool Ask(BoxKind kind, const std::string& text, const std::string* caption);

    ConsoleTerminal& terminal_;
    ConsoleScreen* const screen_;
};

}  // namespace tavrin
