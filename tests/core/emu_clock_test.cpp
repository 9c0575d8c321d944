// The virtual clock: local time from a settable start, sleeps that cost no
// real time and are recorded, safe from two threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "doubles/memory_log_files.h"
#include "emulator/virtual_clock.h"

namespace tavrin {
namespace {

// Compares field by field with EXPECT rather than ASSERT, so one failure reports every part that
// differs. A failure points into this helper, not at the row of a table that caused it.
void ExpectTime(const LocalTime& actual, const LocalTime& expected) {
    EXPECT_EQ(actual.year, expected.year);
    EXPECT_EQ(actual.month, expected.month);
    EXPECT_EQ(actual.day, expected.day);
    EXPECT_EQ(actual.hour, expected.hour);
    EXPECT_EQ(actual.minute, expected.minute);
    EXPECT_EQ(actual.second, expected.second);
    EXPECT_EQ(actual.milliseconds, expected.milliseconds);
}

TEST(EmuVirtualClock, StartsAtAFixedLocalTime) {
    VirtualClock clock;
    ExpectTime(clock.Now(), MakeLocalTime(2026, 12, 16, 10, 0, 0, 0));
}

TEST(EmuVirtualClock, NowIsTheStartPlusTheElapsedTime) {
    struct Case {
        LocalTime start;
        // Milliseconds in 64 bits, because the 365-day row needs 31,536,000,000, more than 32 bits
        // hold.
        std::uint64_t elapsedMs;
        LocalTime expected;
    };
    // The rows carry time over into ever larger units: 25 * 60 * 1000 + 7 ms turns 10:00:00.000
    // into 10:25:00.007, and one millisecond crosses a year. 2028 has a 29 February but 2100 has
    // none, so twelve hours after noon on 28 February 2100 is 1 March.
    const std::vector<Case> cases = {
        {MakeLocalTime(2026, 12, 16, 10, 0, 0, 0), 1500, MakeLocalTime(2026, 12, 16, 10, 0, 1, 500)},
        {MakeLocalTime(2026, 12, 16, 10, 0, 0, 0), 25 * 60 * 1000 + 7, MakeLocalTime(2026, 12, 16, 10, 25, 0, 7)},
        {MakeLocalTime(2026, 12, 31, 23, 59, 59, 999), 1, MakeLocalTime(2027, 1, 1, 0, 0, 0, 0)},
        {MakeLocalTime(2028, 2, 28, 23, 59, 59, 0), 1000, MakeLocalTime(2028, 2, 29, 0, 0, 0, 0)},
        {MakeLocalTime(2100, 2, 28, 12, 0, 0, 0), 12 * 3600 * 1000, MakeLocalTime(2100, 3, 1, 0, 0, 0, 0)},
        {MakeLocalTime(2026, 1, 31, 0, 0, 0, 0), 86400000ull * 365, MakeLocalTime(2027, 1, 31, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        clock.SetStart(c.start);
        clock.Advance(c.elapsedMs);
        ExpectTime(clock.Now(), c.expected);
    }
}

TEST(EmuVirtualClock, SleepAdvancesAtOnceAndIsRecorded) {
    VirtualClock clock;
    clock.Sleep(5000);
    clock.Advance(20);  // not a sleep
    clock.Sleep(1000);
    // The total is 5000 + 20 + 1000, while the record below holds the two sleeps alone, in call
    // order.
    EXPECT_EQ(clock.ElapsedMs(), 6020u);
    EXPECT_EQ(clock.Sleeps(), (std::vector<std::uint32_t>{5000, 1000}));
    ExpectTime(clock.Now(), MakeLocalTime(2026, 12, 16, 10, 0, 6, 20));
}

TEST(EmuVirtualClock, SleepsFromTwoThreadsAllCount) {
    VirtualClock clock;
    auto sleeper = [&clock] {
        for (int i = 0; i < 2000; ++i) clock.Sleep(3);
    };
    std::thread a(sleeper);
    std::thread b(sleeper);
    // Reads the time while both sleepers write, and the values are dropped because they depend on
    // scheduling. The sums are fixed: 2 * 2000 sleeps of 3 ms make 12000, and a lost update would
    // leave them short.
    for (int i = 0; i < 100; ++i) (void)clock.Now();
    a.join();
    b.join();
    EXPECT_EQ(clock.ElapsedMs(), 12000u);
    EXPECT_EQ(clock.Sleeps().size(), 4000u);
}

}  // namespace
}  // namespace tavrin
