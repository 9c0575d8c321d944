// CProg: the thin progress strip of progress mode, a modeless dialog that the
// upgrade worker creates, steps once per accepted chunk and takes down.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dialogs.h"

namespace tavrin {

// Distance of the strip's middle from the bottom edge of the screen.
constexpr int kStripBottomMargin = 150;

struct StripPoint {
    int x = 0;
    int y = 0;
};

// Where the strip goes on a screen of `screenWidth` by `screenHeight`, from
// its rectangle as creation left it: centred horizontally, its middle
// kStripBottomMargin pixels above the bottom edge, wherever creation put it.
// Signed halvings that round toward zero.
StripPoint PlaceStrip(int screenWidth, int screenHeight, const Rect& created);

class CProg {
  public:
    // No window yet. `chunkCount` is the number of chunks the run writes: the
    // strip's maximum.
    CProg(DialogHost& dialogs, Desktop& desktop, DialogWindow& parent, std::uint32_t chunkCount);
    ~CProg();
    CProg(const CProg&) = delete;
    CProg& operator=(const CProg&) = delete;

    // Creates the window (template 135), hides it, sets range and step and
    // places it. Nonzero when the window was created.
    int OpenStrip();

    // Shows the strip, advances it by one and repaints it.
    void StepStrip();

    // Destroys the window. The owner drops the object afterwards.
    void CloseStrip();

  private:
    DialogHost& dialogs_;
    Desktop& desktop_;
    DialogWindow& parent_;
    const std::uint32_t chunkCount_;
    std::unique_ptr<StripWindow> window_;
};

}  // namespace tavrin
