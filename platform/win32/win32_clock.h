// Clock on Windows: GetLocalTime and Sleep.
#pragma once

#include "platform/clock.h"

namespace tavrin {

class Win32Clock : public Clock {
  public:
    LocalTime Now() override;
    void Sleep(std::uint32_t ms) override;
};

}  // namespace tavrin
