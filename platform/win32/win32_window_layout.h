// Where the program's dialogs and their icon go on the screen.
#pragma once

#include "platform/win32/windows_include.h"

namespace tavrin {

// Centres the window over its owner, or on the screen when it has none, and
// keeps it inside the work area of its monitor.
void CentreWindow(HWND hwnd);

// Where a minimised window draws its icon: centred in the client area, each
// halving a signed division that rounds toward zero.
POINT MinimisedIconOrigin(int clientWidth, int clientHeight, int iconWidth, int iconHeight);

}  // namespace tavrin
