// CProg: the thin progress strip of progress mode, which the upgrade worker
// opens, steps once per accepted chunk and takes down. Where it goes and how
// it looks is the view's business.
#pragma once

#include <cstdint>

#include "platform/view.h"

namespace tavrin {

class CProg {
  public:
    // No strip yet. `chunkCount` is the number of chunks the run writes: the
    // strip's maximum.
    CProg(MainView& view, std::uint32_t chunkCount) : view_(view), chunkCount_(chunkCount) {}
    ~CProg() = default;
    CProg(const CProg&) = delete;
    CProg& operator=(const CProg&) = delete;

    // Makes the strip, hidden until its first step. Nonzero when it was made.
    // Kept: the strip's own signature; a strip that was not made steps and
    // closes as nothing, so the worker does not read it.
    int OpenStrip();
    // Shows the strip, advances it by one and repaints it.
    void StepStrip();
    // Takes the strip down. The owner drops the object afterwards.
    void CloseStrip();

  private:
    MainView& view_;
    const std::uint32_t chunkCount_;
    bool open_ = false;
};

}  // namespace tavrin
