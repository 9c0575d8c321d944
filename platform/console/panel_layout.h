// The panel's contents as rows of text, worked out from the picture for a
// given width, apart from the terminal library that draws them: the main
// dialog, a message box, the progress strip, the keys. Widths count
// characters (a UTF-8 sequence is one column).
#pragma once

#include <string>
#include <vector>

#include "platform/console/screen_picture.h"

namespace tavrin {

// The widest a panel grows; it fits an 80-column terminal with room to spare.
constexpr int kPanelMaxWidth = 76;
// Narrower than this a frame and a bar no longer help.
constexpr int kPanelMinWidth = 16;

struct PanelSegment {
    std::string text;
    bool dim = false;  // a disabled button
};
using PanelRow = std::vector<PanelSegment>;

// What goes inside a frame: its title, its rows (each at most the inner
// width) and the keys named in its bottom edge.
struct FramedContent {
    std::string title;
    std::vector<PanelRow> rows;
    std::string keys;
};

int TextColumns(const std::string& text);
// The first `columns` characters of `text`.
std::string FirstColumns(const std::string& text, int columns);

// `text` broken into lines of at most `width` columns at blanks (a longer
// word is cut), each line of the text on lines of its own; blanks at the
// ends of a line are dropped. Control bytes are shown escaped.
std::vector<std::string> WrapText(const std::string& text, int width);

// "[#####-----] 57%", `width` columns in all (the bar shrinks to fit).
std::string BarText(int percent, int width);

// A button and the key that presses it: "[U] Upgrade"; "[-] Upgrade" when
// it is disabled.
std::string ButtonText(const std::string& label, char key, bool enabled);

// The main dialog inside a frame `width` columns wide.
FramedContent LayOutDialog(const DialogPicture& dialog, int width);

// A message box or the About box inside a frame `width` columns wide.
FramedContent LayOutBox(const BoxPicture& box, int width);

}  // namespace tavrin
