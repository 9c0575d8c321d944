// Screenshots a person can look at: one window as it stands on the screen,
// kept as build/<preset>/screenshots/<name>.png.
//
// Under wine one program cannot read another program's pixels: a copy from
// the screen's device context is black, as each program draws its windows in
// its own process and hands the result to the X server. So the picture is
// taken where the pixels are, from the X server of the display wine draws on:
// the driver starts x11_capture.sh (copied beside it from tests/wine) as a
// Unix program, which crops the X screen to the window's rectangle with
// ImageMagick's import and writes the PNG and an uncompressed copy of it. The
// driver reads that copy and refuses a picture that holds no dialog, which
// fails the case: a picture kept for looking must be a picture.
#pragma once

#include <string>
#include <vector>

#include "wine/ui_driver.h"

namespace tavrin {
namespace wine {

// Pixels as 8-bit red, green, blue, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Why `picture` does not show a dialog of `width` x `height` whose face is
// drawn in `face` (the system's button-face colour, which dialogs, message
// boxes and the progress strip are painted with); empty when it does.
std::string WhyNoDialog(const Picture& picture, int width, int height, COLORREF face);

// Reads a binary PPM (P6, 8 bits a sample); throws DriverFailure when it is not one.
Picture ReadPpm(const std::string& bytes);

// Keeps `window` as it is on the screen as screenshots/<name>.png. Throws
// DriverFailure when the picture holds no dialog (after a few tries a short
// while apart, as the window may still be painting; the last picture is kept
// as <name>.refused.png) or cannot be taken.
void Screenshot(HWND window, const std::string& name);

}  // namespace wine
}  // namespace tavrin
