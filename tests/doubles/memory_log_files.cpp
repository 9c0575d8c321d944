/*
 * Keeps log files in memory, so that tests can read, hold, delay and count what a log does with
 * its files, and provides a clock that moves only when told to. The file system and each file it
 * opens share one state behind one mutex, so a log may write from one thread while a test looks on
 * from another. Opening a name creates its record, writes and flushes add to it, and destroying
 * the file marks it closed but keeps the bytes. A flush also wakes whoever waits for a number of
 * flushes.
 */
#include "doubles/memory_log_files.h"

#include <condition_variable>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "emulator/local_time_math.h"

namespace tavrin {

// Owned jointly by the file system and its open files, so a file destroyed after the file system
// still finds the mutex and its record.
struct MemoryLogFileSystem::State {
    // The counts belong to the record, so deleting the file loses them and a new file of that name
    // starts from 0.
    struct FileRecord {
        std::string bytes;
        bool open = false;
        int opens = 0;
        int writes = 0;
        int flushes = 0;
    };

    mutable std::mutex mutex;
    mutable std::condition_variable flushed;
    std::map<std::string, FileRecord> files;
    std::set<std::string> heldElsewhere;
    std::chrono::microseconds writeDelay{0};
    std::function<void()> beforeWrite;
};

class MemoryLogFileSystem::File : public LogFile {
  public:
    File(std::shared_ptr<State> state, std::string name)
        : state_(std::move(state)), name_(std::move(name)) {}

    // The record may have gone by now; then there is nothing to mark. Until this has run,
    // DeleteLog refuses the name.
    ~File() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        auto found = state_->files.find(name_);
        if (found != state_->files.end()) found->second.open = false;
    }

    void Write(const char* text, std::size_t size) override {
        std::function<void()> hook;
        std::chrono::microseconds delay;
        {
            // Hook and delay are copied under the lock and used outside it. The mutex is not
            // recursive, so a hook that called back into the file system would otherwise deadlock,
            // and readers would be blocked for the length of the delay.
            std::lock_guard<std::mutex> lock(state_->mutex);
            hook = state_->beforeWrite;
            delay = state_->writeDelay;
        }
        if (hook) hook();
        if (delay.count() > 0) std::this_thread::sleep_for(delay);

        std::lock_guard<std::mutex> lock(state_->mutex);
        State::FileRecord& file = state_->files[name_];
        ++file.writes;
        for (std::size_t i = 0; i < size; ++i) {
            // Line ends are stored as a text file has them on Windows: "a\n" becomes "a\r\n". A
            // '\r' already in the text is kept, so "\r\n" would turn into "\r\r\n".
            if (text[i] == '\n') file.bytes.push_back('\r');
            file.bytes.push_back(text[i]);
        }
    }

    void Flush() override {
        {
            // The count goes up under the mutex, so a waiter cannot miss it. The lock is released
            // before the notify, so a woken waiter can take it at once.
            std::lock_guard<std::mutex> lock(state_->mutex);
            ++state_->files[name_].flushes;
        }
        state_->flushed.notify_all();
    }

  private:
    std::shared_ptr<State> state_;
    std::string name_;
};

MemoryLogFileSystem::MemoryLogFileSystem() : state_(std::make_shared<State>()) {}

MemoryLogFileSystem::~MemoryLogFileSystem() = default;

// Returns null for a name held elsewhere or already present, and a refused open is not counted.
std::unique_ptr<LogFile> MemoryLogFileSystem::OpenLog(const std::string& name) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->heldElsewhere.count(name) != 0) return nullptr;
    // Created new or not at all: an existing file (another run's log, or one
    // held open) is never emptied.
    if (state_->files.count(name) != 0) return nullptr;
    State::FileRecord& file = state_->files[name];
    file.open = true;
    ++file.opens;
    return std::make_unique<File>(state_, name);
}

// False for a name that is held, missing or still open; the record is then left as it was.
bool MemoryLogFileSystem::DeleteLog(const std::string& name) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->heldElsewhere.count(name) != 0) return false;
    auto found = state_->files.find(name);
    if (found == state_->files.end() || found->second.open) return false;
    state_->files.erase(found);
    return true;
}

// Lasts as long as the state, since nothing takes a name out again. It affects opening and
// deleting; the queries still answer from the records.
void MemoryLogFileSystem::HoldElsewhere(const std::string& name) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->heldElsewhere.insert(name);
}

void MemoryLogFileSystem::SetWriteDelay(std::chrono::microseconds delay) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->writeDelay = delay;
}

void MemoryLogFileSystem::SetBeforeWrite(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->beforeWrite = std::move(hook);
}

bool MemoryLogFileSystem::Exists(const std::string& name) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->files.count(name) != 0;
}

bool MemoryLogFileSystem::IsOpen(const std::string& name) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->files.find(name);
    return found != state_->files.end() && found->second.open;
}

// A missing file reads as empty, just like one with nothing written; Exists tells them apart.
std::string MemoryLogFileSystem::Contents(const std::string& name) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->files.find(name);
    return found == state_->files.end() ? std::string() : found->second.bytes;
}

int MemoryLogFileSystem::OpenCount(const std::string& name) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->files.find(name);
    return found == state_->files.end() ? 0 : found->second.opens;
}

int MemoryLogFileSystem::WriteCount(const std::string& name) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->files.find(name);
    return found == state_->files.end() ? 0 : found->second.writes;
}

int MemoryLogFileSystem::FlushCount(const std::string& name) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->files.find(name);
    return found == state_->files.end() ? 0 : found->second.flushes;
}

// The count is the total since the file was created, not since this call, so waiting for one more
// flush means passing FlushCount plus 1. The file need not exist yet. Returns false if the timeout
// passes first.
bool MemoryLogFileSystem::WaitForFlushes(const std::string& name, int count,
                                         std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->flushed.wait_for(lock, timeout, [&] {
        auto found = state_->files.find(name);
        return found != state_->files.end() && found->second.flushes >= count;
    });
}

// Stores the bytes as given, without adding '\r'. A new name becomes a closed file that exists, so
// OpenLog then refuses it.
void MemoryLogFileSystem::SetContents(const std::string& name, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->files[name].bytes = bytes;
}

FixedClock::FixedClock() : FixedClock(MakeLocalTime(2014, 3, 5, 9, 7, 3, 45)) {}

FixedClock::FixedClock(const LocalTime& time) : time_(time) {}

LocalTime FixedClock::Now() {
    std::lock_guard<std::mutex> lock(mutex_);
    return time_;
}

// Returns at once: the time moves on by ms and the total grows with it, both under one lock.
void FixedClock::Sleep(std::uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    sleptMs_ += ms;
    time_ = AddMilliseconds(time_, ms);
}

// Leaves the slept total alone, so that counts only what went through Sleep.
void FixedClock::Set(const LocalTime& time) {
    std::lock_guard<std::mutex> lock(mutex_);
    time_ = time;
}

std::uint64_t FixedClock::TotalSleptMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleptMs_;
}

// Takes the values as they come, without checking their ranges.
LocalTime MakeLocalTime(int year, int month, int day, int hour, int minute, int second,
                        int milliseconds) {
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.milliseconds = milliseconds;
    return t;
}

}  // namespace tavrin
