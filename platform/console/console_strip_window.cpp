/*
 * Feeds progress messages to a bar state and mirrors its percentage to the terminal's redrawn line
 * and the panel's picture. The virtual methods take the terminal's lock themselves, and its mutex
 * is not recursive, so a caller must not already hold it; Draw and Erase run under the lock passed
 * to them. Draw skips a percentage equal to drawnPercent_. After Destroy the methods still may be
 * called but no longer draw.
 */
#include "platform/console/console_strip_window.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tavrin {

namespace {

constexpr int kBarCells = 40;

}  // namespace

ConsoleStripWindow::ConsoleStripWindow(ConsoleTerminal& terminal, const Rect& created)
    : terminal_(terminal), rect_(created) {}

ConsoleStripWindow::~ConsoleStripWindow() {
    Destroy();
}

std::string ConsoleStripWindow::BarLine(int percent) {
    // Keeps filled within 0 to 40; a negative cell count cast to size_t would ask for a huge
    // string.
    const int clamped = std::clamp(percent, 0, 100);
    const int filled = clamped * kBarCells / 100;
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", clamped);
    return "[strip] [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarCells - filled), '-') + "] " + number;
}

void ConsoleStripWindow::Show(bool visible) {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    // visible_ starts true, so Show(true) on a new strip returns here and the first draw comes
    // from Update.
    if (destroyed_ || visible_ == visible) return;
    visible_ = visible;
    if (visible) {
        Draw(lock);
    } else {
        terminal_.FinishRedrawnLine(lock);
        // Forgets the percentage, so that the next Show(true) draws even if the bar has not moved.
        drawnPercent_ = -1;
        Erase(lock);
    }
}

std::intptr_t ConsoleStripWindow::SendProgressMessage(unsigned message, std::uintptr_t wParam,
                                                      std::intptr_t lParam) {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    if (destroyed_) return 0;
    // The state follows messages while the strip is hidden too, so a later Show draws the current
    // percentage.
    const std::intptr_t result = bar_.Handle(message, wParam, lParam);
    // The control repaints itself when its position moves, but only a strip
    // that has been drawn once is on the terminal.
    if (visible_ && drawnPercent_ >= 0) Draw(lock);
    return result;
}

Rect ConsoleStripWindow::WindowRect() {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    return destroyed_ ? Rect{} : rect_;
}

void ConsoleStripWindow::MoveBehindParent(int x, int y) {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    if (destroyed_) return;
    // Keeps the size: a strip from (10, 20) to (110, 40) moved to (0, 5) ends at (100, 25).
    rect_ = Rect{x, y, x + (rect_.right - rect_.left), y + (rect_.bottom - rect_.top)};
}

void ConsoleStripWindow::Update() {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    if (!destroyed_ && visible_) Draw(lock);
}

void ConsoleStripWindow::Destroy() {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    if (destroyed_) return;
    destroyed_ = true;
    // A strip that has drawn nothing leaves the terminal's redrawn line alone.
    if (drawnPercent_ >= 0) terminal_.FinishRedrawnLine(lock);
    Erase(lock);
}

void ConsoleStripWindow::Erase(const ConsoleTerminal::Lock& lock) {
    if (!terminal_.Picture(lock).strip) return;
    terminal_.Picture(lock).strip.reset();
    terminal_.Repaint(lock);
}

void ConsoleStripWindow::Draw(const ConsoleTerminal::Lock& lock) {
    const int percent = bar_.Percent();
    if (percent == drawnPercent_) return;
    drawnPercent_ = percent;
    terminal_.RedrawLine(lock, BarLine(percent));
    terminal_.Picture(lock).strip = percent;
    terminal_.Repaint(lock);
}

}  // namespace tavrin
