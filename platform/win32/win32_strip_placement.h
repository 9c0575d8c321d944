// Where the progress strip goes on the screen. Plain arithmetic without
// <windows.h>, so that every build's tests check it.
#pragma once

namespace tavrin {

// Distance of the strip's middle from the bottom edge of the screen.
constexpr int kStripBottomMargin = 150;

struct StripPoint {
    int x = 0;
    int y = 0;
};

// A window rectangle in screen coordinates, as GetWindowRect gives it.
struct StripRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Where the strip goes on a screen of `screenWidth` by `screenHeight`, from
// its rectangle as creation left it: centred horizontally, its middle
// kStripBottomMargin pixels above the bottom edge, wherever creation put it.
// Signed halvings that round toward zero.
StripPoint PlaceStrip(int screenWidth, int screenHeight, const StripRect& created);

}  // namespace tavrin
