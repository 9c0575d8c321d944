/*
 * Counts steps against a total and sends the resulting bar both to the redrawn line and to the
 * panel's picture. Open resets the count, Step advances and draws it, and Close clears both
 * outputs. Draw does nothing while the whole percentage equals the last one drawn.
 */
#include "platform/console/console_strip.h"

#include <algorithm>
#include <cstdio>

namespace tavrin {

namespace {

constexpr int kBarCells = 40;

}  // namespace

int PercentDone(std::uint32_t done, std::uint32_t total) {
    if (total == 0) return 0;
    // Widened to 64 bits because done * 100 overflows 32 bits from 42,949,673 steps on; 1 of 3
    // gives 33.
    return static_cast<int>(static_cast<std::uint64_t>(done) * 100 / total);
}

std::string ConsoleStrip::BarLine(int percent) {
    const int clamped = std::clamp(percent, 0, 100);
    // Rounds down: 99 percent fills 39 of 40 cells, so the bar is full only at 100.
    const int filled = clamped * kBarCells / 100;
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", clamped);
    return "[strip] [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarCells - filled), '-') + "] " + number;
}

void ConsoleStrip::Open(const ConsoleTerminal::Lock& lock, std::uint32_t total) {
    Close(lock);
    open_ = true;
    total_ = total;
}

void ConsoleStrip::Step(const ConsoleTerminal::Lock& lock) {
    if (!open_) return;
    if (!shown_) {
        shown_ = true;
        // Draws the empty bar first: with 4 steps the first Step shows 0% and then 25%.
        Draw(lock);
    }
    if (done_ < total_) ++done_;
    Draw(lock);
}

void ConsoleStrip::Close(const ConsoleTerminal::Lock& lock) {
    if (!open_) return;
    if (drawnPercent_ >= 0) terminal_.FinishRedrawnLine(lock);
    if (terminal_.Picture(lock).strip) {
        terminal_.Picture(lock).strip.reset();
        terminal_.Repaint(lock);
    }
    open_ = false;
    shown_ = false;
    total_ = 0;
    done_ = 0;
    drawnPercent_ = -1;
}

void ConsoleStrip::Draw(const ConsoleTerminal::Lock& lock) {
    const int percent = PercentDone(done_, total_);
    if (percent == drawnPercent_) return;
    drawnPercent_ = percent;
    terminal_.RedrawLine(lock, BarLine(percent));
    terminal_.Picture(lock).strip = percent;
    terminal_.Repaint(lock);
}

}  // namespace tavrin
