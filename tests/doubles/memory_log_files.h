// In-memory stand-ins for the log's platform pieces: a log file system that
// keeps each file's bytes in memory, and a clock that reports a set time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/log_file.h"
#include "platform/types.h"

namespace tavrin {

// Files live in a map by name. Write stores bytes the way a text stream does
// (LF as CR LF), so what a test reads back is what the disk would hold.
class MemoryLogFileSystem : public LogFileSystem {
  public:
    MemoryLogFileSystem();
    ~MemoryLogFileSystem() override;

    // Creates `name`; null when a file of that name exists (open or not).
    std::unique_ptr<LogFile> OpenLog(const std::string& name) override;

    // Refuses to remove a file that is open (as a file held by another copy).
    bool DeleteLog(const std::string& name) override;

    // Makes OpenLog fail for `name`, as if another process had it open for
    // writing. The file's bytes stay as they are.
    void HoldElsewhere(const std::string& name);

    // Slows every Write down by `delay` of real time (a slow disk), and/or
    // calls `hook` before each Write on the writing thread.
    void SetWriteDelay(std::chrono::microseconds delay);
    void SetBeforeWrite(std::function<void()> hook);

    bool Exists(const std::string& name) const;
    bool IsOpen(const std::string& name) const;
    std::string Contents(const std::string& name) const;  // empty when missing
    int OpenCount(const std::string& name) const;         // successful OpenLog calls
    int WriteCount(const std::string& name) const;
    int FlushCount(const std::string& name) const;

    // Waits (for real, up to `timeout`) until `name` has been flushed at least
    // `count` times; false on timeout. For watching a writer thread at work.
    bool WaitForFlushes(const std::string& name, int count,
                        std::chrono::milliseconds timeout) const;

    // Creates or replaces a file's bytes directly.
    void SetContents(const std::string& name, const std::string& bytes);

  private:
    class File;
    struct State;
    std::shared_ptr<State> state_;  // shared with open files, which may outlive a lookup
};

// A clock that stands still at the time it was given. Sleep advances it by the
// time asked for, at once, with the carry into seconds, days and months.
class FixedClock : public Clock {
  public:
    FixedClock();
    explicit FixedClock(const LocalTime& time);

    LocalTime Now() override;
    void Sleep(std::uint32_t ms) override;

    void Set(const LocalTime& time);
    std::uint64_t TotalSleptMs() const;

  private:
    mutable std::mutex mutex_;
    LocalTime time_;
    std::uint64_t sleptMs_ = 0;
};

// Builds a LocalTime from its parts, for tables of cases.
LocalTime MakeLocalTime(int year, int month, int day, int hour, int minute, int second,
                        int milliseconds);

}  // namespace tavrin
