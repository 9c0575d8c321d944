/*
 * Computes virtual local time as a start plus elapsed milliseconds, the count being all that a
 * sleep or an advance moves. The count is atomic, so reading it takes no lock; the mutex guards
 * the start and the list of sleeps.
 */
#include "emulator/virtual_clock.h"

#include "emulator/local_time_math.h"

namespace tavrin {

std::uint64_t SteadyElapsed::ElapsedMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start_)
                                          .count());
}

VirtualClock::VirtualClock() {
    start_.year = 2026;
    start_.month = 12;
    start_.day = 16;
    start_.hour = 10;
}

void VirtualClock::SetStart(const LocalTime& start) {
    std::lock_guard<std::mutex> lock(mutex_);
    start_ = start;
}

LocalTime VirtualClock::Now() {
    LocalTime start;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        start = start_;
    }
    return AddMilliseconds(start, elapsedMs_.load());
}

// From a start of 10:00:00.000, Sleep(250) twice makes Now return 10:00:00.500 and Sleeps hold
// 250, 250.
void VirtualClock::Sleep(std::uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    elapsedMs_ += ms;
    sleeps_.push_back(ms);
}

std::uint64_t VirtualClock::ElapsedMs() {
    return elapsedMs_.load();
}

void VirtualClock::Advance(std::uint64_t ms) {
    elapsedMs_ += ms;
}

std::vector<std::uint32_t> VirtualClock::Sleeps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
}

}  // namespace tavrin
