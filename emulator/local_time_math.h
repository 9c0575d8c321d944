// Calendar arithmetic on LocalTime, for the clocks that make time up.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace tavrin {

// `time` moved on by `ms` milliseconds, with the carry into seconds, days,
// months and years (proleptic Gregorian calendar).
LocalTime AddMilliseconds(const LocalTime& time, std::uint64_t ms);

}  // namespace tavrin
