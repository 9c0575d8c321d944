// Time seam: local time with milliseconds, and sleeping.
// Implementations: platform/win32/win32_clock, platform/posix/posix_clock,
// the emulator's virtual clock (emulator/virtual_clock), the replay's and the
// recorder's (record/).
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace tavrin {

class Clock {
public:
    virtual ~Clock() = default;

    // The local date and time, to the millisecond. Any thread may call it
    // (every log line is stamped by the thread that logs it), at any rate;
    // it does not block. (Win32: GetLocalTime.)
    virtual LocalTime Now() = 0;

    // Blocks the calling thread for `ms` milliseconds: the fixed waits of the
    // program (1 s while the device is not ready, 5 s and 1 s while the
    // driver reloads, 2 s while the dialog waits for its worker). Any thread
    // may call it. A real clock waits at least `ms`; a virtual clock advances
    // its time at once instead, so that waits of seconds cost a test nothing.
    // (Win32: Sleep.)
    virtual void Sleep(std::uint32_t ms) = 0;
};

}  // namespace tavrin
