#include "ui/progress_strip.h"

#include "ui/progress.h"

namespace tavrin {

StripPoint PlaceStrip(int screenWidth, int screenHeight, const Rect& created) {
    StripPoint point;
    // By width and height: the strip is made at the parent's client origin,
    // which is not the screen's origin when the dialog is on the screen.
    const int width = created.right - created.left;
    const int height = created.bottom - created.top;
    point.x = screenWidth / 2 - width / 2;
    point.y = screenHeight - height / 2 - kStripBottomMargin;
    return point;
}

CProg::CProg(DialogHost& dialogs, Desktop& desktop, DialogWindow& parent, std::uint32_t chunkCount)
    : dialogs_(dialogs), desktop_(desktop), parent_(parent), chunkCount_(chunkCount) {}

CProg::~CProg() = default;

int CProg::OpenStrip() {
    window_ = dialogs_.CreateStrip(parent_);
    if (!window_) return 0;
    window_->Show(false);  // the template makes it visible; it shows at the first step
    ResetProgressControl(
        [this](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
            window_->SendProgressMessage(message, wParam, lParam);
        },
        chunkCount_);
    const StripPoint at = PlaceStrip(desktop_.SystemMetric(kSmCxScreen),
                                     desktop_.SystemMetric(kSmCyScreen), window_->WindowRect());
    window_->MoveBehindParent(at.x, at.y);
    return 1;
}

void CProg::StepStrip() {
    if (!window_) return;
    // The worker runs no message loop: show and repaint explicitly.
    window_->Show(true);
    window_->SendProgressMessage(kPbmStepIt, 0, 0);
    window_->Update();
}

void CProg::CloseStrip() {
    if (!window_) return;
    window_->Destroy();
    window_.reset();
}

}  // namespace tavrin
