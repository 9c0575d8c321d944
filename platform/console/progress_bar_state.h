// The state of one progress-bar control, kept the way the common control
// keeps it: a range, a position held inside the range, a step, and PBM_STEPIT
// starting over from the minimum once it passes the maximum.
#pragma once

#include <cstdint>

namespace tavrin {

class ProgressBarState {
  public:
    // Handles a progress-bar message and returns what the control returns.
    // Messages the control does not know return 0 and change nothing.
    std::intptr_t Handle(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    int Minimum() const { return min_; }
    int Maximum() const { return max_; }
    int Position() const { return pos_; }
    int Step() const { return step_; }

    // How far the bar is filled, 0 to 100; 0 for an empty range.
    int Percent() const;

  private:
    std::intptr_t SetRange(int low, int high);
    void HoldInRange();

    // A new control's values.
    int min_ = 0;
    int max_ = 100;
    int pos_ = 0;
    int step_ = 10;
};

}  // namespace tavrin
