/*
 * Simulates a clock whose time moves only when Sleep or Advance adds to a millisecond count;
 * neither blocks. Now adds that count to the start time and converts the sum through a day number,
 * so month ends and leap years carry over correctly. SteadyElapsed measures real time instead.
 */
#include "platform/emu/virtual_clock.h"

namespace tavrin {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years run from March, which puts the leap day last; January and February count to the year
    // before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Days since 1 March: 16 December gives (153 * 9 + 2) / 5 + 15 = 290.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int* year, int* month, int* day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing; the era's last day, 146096, becomes 145999 and
    // yields year 399, not 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

}  // namespace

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

// Elapsed time is kept: with 5000 ms passed, a start of 10:00:00 reads as 10:00:05.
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
    const std::int64_t startMs =
        DaysFromCivil(start.year, start.month, start.day) * kMsPerDay +
        ((start.hour * 60 + start.minute) * 60 + start.second) * std::int64_t{1000} +
        start.milliseconds;
    const std::int64_t nowMs = startMs + static_cast<std::int64_t>(elapsedMs_.load());
    std::int64_t days = nowMs / kMsPerDay;
    std::int64_t msOfDay = nowMs % kMsPerDay;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 ms becomes day -1 at
    // 23:59:59.999.
    if (msOfDay < 0) {
        msOfDay += kMsPerDay;
        --days;
    }
    LocalTime now;
    CivilFromDays(days, &now.year, &now.month, &now.day);
    now.hour = static_cast<int>(msOfDay / 3600000);
    now.minute = static_cast<int>(msOfDay / 60000 % 60);
    now.second = static_cast<int>(msOfDay / 1000 % 60);
    now.milliseconds = static_cast<int>(msOfDay % 1000);
    return now;
}

void VirtualClock::Sleep(std::uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    elapsedMs_ += ms;
    sleeps_.push_back(ms);
}

std::uint64_t VirtualClock::ElapsedMs() {
    return elapsedMs_.load();
}

// Unlike Sleep, this leaves no entry in the list that Sleeps returns.
void VirtualClock::Advance(std::uint64_t ms) {
    elapsedMs_ += ms;
}

std::vector<std::uint32_t> VirtualClock::Sleeps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
}

}  // namespace tavrin
