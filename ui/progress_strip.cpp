/*
 * Passes steps and closing to the view only while open_ is set, so a repeated CloseStrip does
 * nothing.
 */
#include "ui/progress_strip.h"

namespace tavrin {

int CProg::OpenStrip() {
    open_ = view_.OpenStrip(chunkCount_);
    return open_ ? 1 : 0;
}

void CProg::StepStrip() {
    if (open_) view_.StepStrip();
}

void CProg::CloseStrip() {
    if (!open_) return;
    view_.CloseStrip();
    open_ = false;
}

}  // namespace tavrin
