// The progress strip in the terminal: one line holding a bar and a
// percentage, redrawn in place on a terminal and printed once per percent on
// a pipe. Shown only between Show(true) and Show(false) or Destroy.
#pragma once

#include "platform/console/console_terminal.h"
#include "platform/console/progress_bar_state.h"
#include "platform/dialogs.h"

namespace tavrin {

class ConsoleStripWindow : public StripWindow {
  public:
    ConsoleStripWindow(ConsoleTerminal& terminal, const Rect& created);
    ~ConsoleStripWindow() override;

    void Show(bool visible) override;
    std::intptr_t SendProgressMessage(unsigned message, std::uintptr_t wParam,
                                      std::intptr_t lParam) override;
    Rect WindowRect() override;
    void MoveBehindParent(int x, int y) override;
    void Update() override;
    void Destroy() override;

    // The bar line for a fill of `percent`.
    static std::string BarLine(int percent);

  private:
    void Draw(const ConsoleTerminal::Lock& lock);
    void Erase(const ConsoleTerminal::Lock& lock);  // off the panel's picture

    ConsoleTerminal& terminal_;
    Rect rect_;
    ProgressBarState bar_;
    // The template makes the strip visible; nothing is drawn before the
    // first repaint.
    bool visible_ = true;
    bool destroyed_ = false;
    int drawnPercent_ = -1;  // -1: nothing drawn yet
};

}  // namespace tavrin
