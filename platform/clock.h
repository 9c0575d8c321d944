// Time seam: local time with milliseconds, and sleeping.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace tavrin {

class Clock {
public:
    virtual ~Clock() = default;

    // GetLocalTime: the local date and time, to the millisecond.
    virtual LocalTime Now() = 0;

    // Sleep: blocks the calling thread for `ms` milliseconds. A virtual clock
    // advances its time at once instead, so waits of seconds cost nothing.
    virtual void Sleep(std::uint32_t ms) = 0;
};

}  // namespace tavrin
