/*
 * Turns the picture of a dialog or box into rows of plain text that fit inside a frame.
 * LayOutDialog and LayOutBox take the frame's columns off the width, then send text through
 * WrapText, a bar through BarText and each button through ButtonText. Buttons are gathered first
 * and added last by ButtonRows, which decides whether they share a row. Nothing is kept between
 * calls.
 */
#include "platform/console/panel_layout.h"

#include <algorithm>
#include <cstdio>

#include "platform/console/console_terminal.h"

namespace tavrin {

namespace {

constexpr int kFrameColumns = 4;  // a border and a blank on each side
constexpr int kButtonGap = 4;

// Bytes of the form 10xxxxxx continue a UTF-8 sequence; each other byte counts as one column.
bool StartsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

const char* LabelOf(BoxButton button) {
    switch (button) {
        case BoxButton::Ok:
            return "OK";
        case BoxButton::Yes:
            return "Yes";
        case BoxButton::No:
            return "No";
    }
    return "?";
}

// Buttons side by side, centred, when they fit; one under the other
// otherwise.
std::vector<PanelRow> ButtonRows(const std::vector<PanelSegment>& buttons, int width) {
    int total = 0;
    for (const PanelSegment& button : buttons) total += TextColumns(button.text);
    // size() is unsigned, so an empty list must not reach the subtraction, which would wrap
    // around.
    total += kButtonGap * static_cast<int>(buttons.size() > 0 ? buttons.size() - 1 : 0);
    std::vector<PanelRow> rows;
    if (total <= width) {
        // With width 40, "[Y] Yes" and "[N] No" take 7 + 4 + 6 = 17 columns, so 11 blanks come
        // first.
        PanelRow row{PanelSegment{std::string(static_cast<std::size_t>((width - total) / 2), ' ')}};
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (i > 0) row.push_back(PanelSegment{std::string(kButtonGap, ' ')});
            row.push_back(buttons[i]);
        }
        rows.push_back(row);
    } else {
        for (const PanelSegment& button : buttons)
            rows.push_back(PanelRow{PanelSegment{FirstColumns(button.text, width), button.dim}});
    }
    return rows;
}

void AddText(std::vector<PanelRow>* rows, const std::string& text, int width) {
    for (const std::string& line : WrapText(text, width)) rows->push_back(PanelRow{{line}});
}

}  // namespace

int TextColumns(const std::string& text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), StartsCharacter));
}

// Stops at the byte that would start one character too many, so a multi-byte character is not
// split; a shorter text comes back whole.
std::string FirstColumns(const std::string& text, int columns) {
    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!StartsCharacter(text[i])) continue;
        if (seen++ == columns) return text.substr(0, i);
    }
    return text;
}

std::vector<std::string> WrapText(const std::string& text, int width) {
    // A width of 0 would make the cutting loop below take off empty heads and never end.
    width = std::max(width, 1);
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find('\n', begin);
        // Escaping comes after the split, so the newline still separates lines, and before the
        // measuring, so escapes count towards the width.
        const std::string paragraph =
            TerminalSafe(text.substr(begin, end == std::string::npos ? end : end - begin));
        std::string line;
        std::size_t at = 0;
        while (at < paragraph.size()) {
            const std::size_t wordEnd = std::min(paragraph.find(' ', at), paragraph.size());
            std::string word = paragraph.substr(at, wordEnd - at);
            at = wordEnd + 1;
            // Leading or repeated blanks give empty words; skipping them leaves one blank between
            // words.
            if (word.empty()) continue;
            // With width 10 and "hello" on the line, room is 10 - 5 - 1 = 4, so "word" still fits.
            const int room = width - TextColumns(line) - (line.empty() ? 0 : 1);
            if (TextColumns(word) <= room) {
                line += (line.empty() ? "" : " ") + word;
                continue;
            }
            if (!line.empty()) lines.push_back(line);
            // At width 3 "abcdefgh" gives "abc" and "def"; the rest, "gh", opens the next line and
            // later words may join it.
            while (TextColumns(word) > width) {
                const std::string head = FirstColumns(word, width);
                lines.push_back(head);
                word.erase(0, head.size());
            }
            line = word;
        }
        // An empty or all-blank line of the text adds nothing here, so blank lines do not survive.
        if (!line.empty()) lines.push_back(line);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return lines;
}

std::string BarText(int percent, int width) {
    const int clamped = std::clamp(percent, 0, 100);
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", clamped);
    // Three columns go to the brackets and the blank, four to the number. Width 20 at 57% leaves
    // 13 cells, of which 57 * 13 / 100 = 7 are filled; rounding down keeps the bar short of full
    // until 100.
    const int cells = std::max(width - 3 - TextColumns(number), 1);
    const int filled = clamped * cells / 100;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(cells - filled), '-') + "] " + number;
}

std::string ButtonText(const std::string& label, char key, bool enabled) {
    return std::string("[") + (enabled ? key : '-') + "] " + TerminalSafe(label);
}

FramedContent LayOutDialog(const DialogPicture& dialog, int width) {
    const int inner = std::max(width - kFrameColumns, 1);
    FramedContent content;
    content.title = TerminalSafe(dialog.caption);
    std::vector<PanelSegment> buttons;
    for (const ControlPicture& control : dialog.controls) {
        switch (control.kind) {
            case ControlKind::Text:
                content.rows.push_back(PanelRow{});
                AddText(&content.rows, control.text, inner);
                break;
            case ControlKind::Progress:
                content.rows.push_back(PanelRow{});
                content.rows.push_back(PanelRow{{BarText(control.percent, inner)}});
                break;
            case ControlKind::Button:
                buttons.push_back(PanelSegment{
                    ButtonText(control.text, control.key, control.enabled), !control.enabled});
                break;
        }
    }
    content.rows.push_back(PanelRow{});
    for (const PanelRow& row : ButtonRows(buttons, inner)) content.rows.push_back(row);
    content.keys = dialog.hasAbout ? "Esc Close  A About" : "Esc Close";
    return content;
}

FramedContent LayOutBox(const BoxPicture& box, int width) {
    const int inner = std::max(width - kFrameColumns, 1);
    FramedContent content;
    content.title = TerminalSafe(box.caption);
    content.rows.push_back(PanelRow{});
    for (const std::string& line : box.lines) AddText(&content.rows, line, inner);
    content.rows.push_back(PanelRow{});
    std::vector<PanelSegment> buttons;
    for (BoxButton button : box.buttons) {
        const std::string label = LabelOf(button);
        // The first letter of the label doubles as the key, so "Yes" becomes "[Y] Yes".
        buttons.push_back(PanelSegment{ButtonText(label, label[0], true)});
    }
    for (const PanelRow& row : ButtonRows(buttons, inner)) content.rows.push_back(row);
    content.keys = std::string("Enter ") + LabelOf(box.defaultButton);
    return content;
}

}  // namespace tavrin
