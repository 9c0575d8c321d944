// Message boxes and screen metrics in the terminal.
#pragma once

#include <string>

#include "platform/console/console_terminal.h"
#include "platform/dialogs.h"

namespace tavrin {

class ConsoleDesktop : public Desktop {
  public:
    explicit ConsoleDesktop(ConsoleTerminal& terminal) : terminal_(terminal) {}

    // Prints the caption and the text under the tag "message" and waits, on
    // the calling thread, for the answer typed (the default button at the end
    // of input). Other threads go on meanwhile.
    int MessageBox(const std::string& text, const std::string* caption, unsigned style) override;

    // The screen of console_geometry.h; 0 for metrics the console lacks.
    int SystemMetric(int index) override;

  private:
    ConsoleTerminal& terminal_;
};

}  // namespace tavrin
