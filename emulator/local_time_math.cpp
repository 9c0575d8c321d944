/*
 * Moves a calendar time on by turning it into one count of milliseconds from 1970, adding the
 * span, and splitting the sum back into a date and a time of day.
 */
#include "emulator/local_time_math.h"

namespace tavrin {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // The year runs from March here, so a leap day falls at its very end and does not shift the
    // months before it; January and February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int* year, int* month, int* day) {
    // Undoes DaysFromCivil: 719468 days lie between 0000-03-01 and 1970-01-01, so day 0 comes back
    // as 1970-01-01.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

}  // namespace

LocalTime AddMilliseconds(const LocalTime& time, std::uint64_t ms) {
    const std::int64_t startMs =
        DaysFromCivil(time.year, time.month, time.day) * kMsPerDay +
        ((time.hour * 60 + time.minute) * 60 + time.second) * std::int64_t{1000} +
        time.milliseconds;
    const std::int64_t nowMs = startMs + static_cast<std::int64_t>(ms);
    std::int64_t days = nowMs / kMsPerDay;
    std::int64_t msOfDay = nowMs % kMsPerDay;
    // Division rounds toward zero, so a moment before 1970 can leave a negative remainder: -1 ms
    // becomes day -1 with 86399999 ms, which is 23:59:59.999 on 1969-12-31.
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

}  // namespace tavrin
