// Clock on Linux: the real local time and real sleeping.
#pragma once

#include "platform/clock.h"

namespace tavrin {

class PosixClock : public Clock {
  public:
    LocalTime Now() override;  // localtime_r of CLOCK_REALTIME, to the millisecond
    void Sleep(std::uint32_t ms) override;
};

}  // namespace tavrin
