/*
 * Answers progress-bar messages by updating a range, a position and a step. Handle picks the
 * message, and the setters return the value they replace. SetRange and a new position both end in
 * HoldInRange, and Percent derives the fill from the result.
 */
#include "platform/console/progress_bar_state.h"

#include "platform/dialogs.h"

namespace tavrin {

namespace {

std::uint32_t LowWord(std::uint32_t value) {
    return value & 0xFFFFu;
}

std::intptr_t MakeLong(int low, int high) {
    // Only the low 16 bits of each value survive: 0 and 100 give 0x640000, and 70000 would come
    // back as 4464.
    return static_cast<std::intptr_t>(LowWord(static_cast<std::uint32_t>(low)) |
                                      LowWord(static_cast<std::uint32_t>(high)) << 16);
}

}  // namespace

std::intptr_t ProgressBarState::Handle(unsigned message, std::uintptr_t wParam,
                                       std::intptr_t lParam) {
    switch (message) {
        case kPbmSetRange: {
            // Two unsigned 16-bit halves of lParam: minimum low, maximum high.
            const auto halves = static_cast<std::uint32_t>(lParam);
            return SetRange(static_cast<int>(LowWord(halves)), static_cast<int>(halves >> 16));
        }
        case kPbmSetRange32:
            return SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
        case kPbmSetPos: {
            const int old = pos_;
            pos_ = static_cast<int>(wParam);
            HoldInRange();
            return old;
        }
        case kPbmSetStep: {
            const int old = step_;
            step_ = static_cast<int>(wParam);
            return old;
        }
        case kPbmStepIt: {
            const int old = pos_;
            // An empty range would make the remainder below divide by zero.
            if (min_ == max_) return old;
            const std::int64_t span = static_cast<std::int64_t>(max_) - min_;
            // In a range of 0 to 100, 95 plus 10 gives 105 and wraps to 5; 5 minus 10 gives -5 and
            // wraps to 95. Landing exactly on 100 stays there.
            std::int64_t next = static_cast<std::int64_t>(pos_) + step_;
            // Past either end the bar starts over from the other one.
            if (next > max_) next = (next - min_) % span + min_;
            if (next < min_) next = (next - min_) % span + max_;
            pos_ = static_cast<int>(next);
            return old;
        }
        default:
            return 0;
    }
}

int ProgressBarState::Percent() const {
    if (max_ <= min_) return 0;
    const std::int64_t done = static_cast<std::int64_t>(pos_) - min_;
    const std::int64_t span = static_cast<std::int64_t>(max_) - min_;
    // Rounds down: position 2 in a range of 0 to 3 gives 66.
    return static_cast<int>(done * 100 / span);
}

std::intptr_t ProgressBarState::SetRange(int low, int high) {
    // The previous range comes back as two 16-bit halves, even for 32-bit ranges.
    const std::intptr_t previous = MakeLong(min_, max_);
    min_ = low;
    max_ = high;
    // Position 80 drops to 50 when the range becomes 0 to 50.
    HoldInRange();
    return previous;
}

void ProgressBarState::HoldInRange() {
    if (pos_ < min_) pos_ = min_;
    if (pos_ > max_) pos_ = max_;
}

}  // namespace tavrin
