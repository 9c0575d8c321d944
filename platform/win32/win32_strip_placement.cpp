#include "platform/win32/win32_strip_placement.h"

namespace tavrin {

StripPoint PlaceStrip(int screenWidth, int screenHeight, const StripRect& created) {
    StripPoint point;
    // By width and height: the strip is made at the parent's client origin,
    // which is not the screen's origin when the dialog is on the screen.
    const int width = created.right - created.left;
    const int height = created.bottom - created.top;
    point.x = screenWidth / 2 - width / 2;
    point.y = screenHeight - height / 2 - kStripBottomMargin;
    return point;
}

}  // namespace tavrin
