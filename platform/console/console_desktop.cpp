/*
 * Answers the program's message boxes and screen-size queries from the terminal. MessageBox prints
 * the text, waits for a typed answer under the same lock object and maps it to a Win32-style
 * button id, and SystemMetric reads fixed sizes from console_geometry.h.
 */
#include "platform/console/console_desktop.h"

#include "platform/console/console_geometry.h"

namespace tavrin {

namespace {

constexpr int kSmCxIcon = 11;
constexpr int kSmCyIcon = 12;

// The caption MessageBoxA shows when it is given none.
constexpr const char* kDefaultCaption = "Error";

}  // namespace

int ConsoleDesktop::MessageBox(const std::string& text, const std::string* caption,
                               unsigned style) {
    // A null caption becomes "Error", but an empty one stays empty, and the text is then printed
    // without a "title: " in front.
    const std::string title = caption != nullptr ? *caption : kDefaultCaption;
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    terminal_.Print(lock, "message", title.empty() ? text : title + ": " + text);
    // The program asks only OK and Yes/No boxes.
    const BoxKind kind = (style & 0xFu) == kMbYesNo ? BoxKind::YesNo : BoxKind::Ok;
    // No falls to its own id; Ok leaves the switch and returns kIdOk.
    switch (terminal_.AwaitAnswer(lock, kind, "message", title, {text})) {
        case BoxButton::Yes:
            return kIdYes;
        case BoxButton::No:
            return kIdNo;
        case BoxButton::Ok:
            break;
    }
    return kIdOk;
}

int ConsoleDesktop::SystemMetric(int index) {
    switch (index) {
        case kSmCxScreen:
            return kConsoleScreenWidth;
        case kSmCyScreen:
            return kConsoleScreenHeight;
        case kSmCxIcon:
        case kSmCyIcon:
            return kConsoleIconSize;
        default:
            return 0;
    }
}

}  // namespace tavrin
