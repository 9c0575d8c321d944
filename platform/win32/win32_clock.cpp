/*
 * Turns a SYSTEMTIME into LocalTime and hands waits to the system.
 */
#include "platform/win32/win32_clock.h"

#include "platform/win32/windows_include.h"

namespace tavrin {

LocalTime Win32Clock::Now() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    LocalTime t;
    t.year = now.wYear;
    t.month = now.wMonth;
    t.day = now.wDay;
    t.hour = now.wHour;
    t.minute = now.wMinute;
    t.second = now.wSecond;
    t.milliseconds = now.wMilliseconds;
    return t;
}

// Without the leading :: the method would call itself without end.
void Win32Clock::Sleep(std::uint32_t ms) {
    ::Sleep(ms);
}

}  // namespace tavrin
