// Clocks for the emulator: a virtual clock whose sleeps cost no real time,
// and the elapsed-time source the device's reload timer reads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace tavrin {

// Milliseconds since some fixed start; never goes back.
class ElapsedSource {
  public:
    virtual ~ElapsedSource() = default;
    virtual std::uint64_t ElapsedMs() = 0;
};

// Real elapsed time, for an emulator that runs on the real clock.
class SteadyElapsed : public ElapsedSource {
  public:
    std::uint64_t ElapsedMs() override;

  private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Time that moves only when someone sleeps (or a test advances it). Any
// thread may call it.
class VirtualClock : public Clock, public ElapsedSource {
  public:
    VirtualClock();  // starts at 2026-12-16 10:00:00.000 local time

    // The local time at elapsed 0.
    void SetStart(const LocalTime& start);

    LocalTime Now() override;
    void Sleep(std::uint32_t ms) override;  // advances at once and records the sleep
    std::uint64_t ElapsedMs() override;

    // Moves time on without recording a sleep.
    void Advance(std::uint64_t ms);

    // Every Sleep so far, in the order made.
    std::vector<std::uint32_t> Sleeps() const;

  private:
    std::atomic<std::uint64_t> elapsedMs_{0};
    mutable std::mutex mutex_;
    LocalTime start_;
    std::vector<std::uint32_t> sleeps_;
};

}  // namespace tavrin
