#include "platform/posix/posix_clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace tavrin {

namespace {

// localtime_r takes glibc's time-zone lock and costs several times what the
// rest of a log line does; every line is stamped, and most fall in the same
// second as the one before on the same thread.
const tm& LocalFields(time_t second) {
    thread_local time_t cachedSecond = static_cast<time_t>(-1);
    thread_local tm cached{};
    if (second != cachedSecond) {
        tm local{};
        localtime_r(&second, &local);
        cached = local;
        cachedSecond = second;
    }
    return cached;
}

}  // namespace

LocalTime PosixClock::Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const tm& local = LocalFields(now.tv_sec);

    LocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

void PosixClock::Sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace tavrin
