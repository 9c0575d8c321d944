// The progress strip in the terminal: one line holding a bar and a
// percentage, redrawn in place on a terminal and printed once per percent on
// a pipe; on a panel, the picture's strip. Hidden from Open until its first
// Step. The caller holds the terminal's lock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/console_terminal.h"

namespace tavrin {

// How far a bar of `total` steps is filled after `done` of them, 0 to 100,
// rounded down; 0 for a bar of no steps.
int PercentDone(std::uint32_t done, std::uint32_t total);

class ConsoleStrip {
  public:
    explicit ConsoleStrip(ConsoleTerminal& terminal) : terminal_(terminal) {}

    void Open(const ConsoleTerminal::Lock& lock, std::uint32_t total);
    // Shows the strip and fills one more step; a full strip stays full.
    void Step(const ConsoleTerminal::Lock& lock);
    // Takes the strip down; nothing when it is not open.
    void Close(const ConsoleTerminal::Lock& lock);

    // The line drawn for a fill of `percent`.
    static std::string BarLine(int percent);

  private:
    void Draw(const ConsoleTerminal::Lock& lock);

    ConsoleTerminal& terminal_;
    bool open_ = false;
    bool shown_ = false;
    std::uint32_t total_ = 0;
    std::uint32_t done_ = 0;
    int drawnPercent_ = -1;  // -1: nothing drawn yet
};

}  // namespace tavrin
