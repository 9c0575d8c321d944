// The screen the console pretends to have, and where its windows sit on it:
// what GetSystemMetrics and GetWindowRect would report for the program's
// dialogs in MS Sans Serif 8 on a 96-dpi display of 1920 by 1080.
#pragma once

#include "platform/dialogs.h"

namespace tavrin {

constexpr int kConsoleScreenWidth = 1920;
constexpr int kConsoleScreenHeight = 1080;
constexpr int kConsoleIconSize = 32;  // SM_CXICON, SM_CYICON

// Dialog 102 (281 x 74 dialog units, 422 x 120 pixels of client area, with
// its frame and caption 428 x 148) centred on the screen: where its client
// area starts.
constexpr int kMainClientLeft = (kConsoleScreenWidth - 428) / 2 + 3;
constexpr int kMainClientTop = (kConsoleScreenHeight - 148) / 2 + 25;

// Dialog 135 (250 x 11 dialog units with a dialog frame): its size in pixels.
constexpr int kStripWidth = 380;
constexpr int kStripHeight = 24;

// The strip as creation leaves it: at 0,0 of its parent's client area.
constexpr Rect kStripCreatedRect{kMainClientLeft, kMainClientTop, kMainClientLeft + kStripWidth,
                                 kMainClientTop + kStripHeight};

}  // namespace tavrin
