// The diagnostic log: time-stamped lines queued by any thread, written to one
// file per run by a single writer thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "log/log_buffer.h"
#include "platform/clock.h"
#include "platform/log_file.h"

namespace tavrin {

constexpr std::int32_t kLogOk = 0;                                         // S_OK
constexpr std::int32_t kLogFail = static_cast<std::int32_t>(0x80004005u);  // E_FAIL

#if defined(__GNUC__)
#define TAVRIN_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define TAVRIN_PRINTF_FORMAT(fmt, args)
#endif

// How long the writer lets lines gather after it has written a batch. Bounds
// how late a line reaches the file while the log runs; the stop does not wait
// for it.
constexpr std::chrono::milliseconds kLogBatchPause{10};

class DiagnosticLog {
  public:
    DiagnosticLog(Clock& clock, LogFileSystem& files,
                  std::chrono::milliseconds batchPause = kLogBatchPause);
    ~DiagnosticLog();  // stops the log if it is still running
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    // Creates the file (new: a file of that name is left alone) and starts
    // the writer. kLogOk when running afterwards (also when it was running
    // already), kLogFail otherwise, with no file of its own left behind.
    std::int32_t StartLog(const std::string& fileName);

    // Stops the writer after every line queued before the call is written,
    // then closes the file. Returns 0 in every case.
    std::int32_t StopLog();

    // printf-style; stamps the message with the local time and queues the
    // line. Returns at once and drops the line while the log is not running.
    void LogMessage(const char* format, ...) TAVRIN_PRINTF_FORMAT(2, 3);

    bool IsRunning() const;

    // Waits (for real, up to `timeout`) until the writer has begun at least
    // `count` of its pauses after a batch (counted over this object's life);
    // false on timeout. Once it returns true the writer is inside that pause
    // or past it, never before it, so a test can send lines that must end the
    // pause. Costs the writer one signal per batch, nothing per line.
    bool WaitForPauses(std::uint64_t count, std::chrono::milliseconds timeout);

  private:
    // Appends one finished line to the queue and wakes the writer. Drops the
    // line when the queue cannot grow or the log is being stopped.
    void QueueLogLine(const char* line, std::size_t length);

    // Swaps the queue for the writer's empty batch under the queue lock, then
    // writes the batch and flushes the file with the lock released, so a thread logging during
    // a slow write or flush never waits for the disk. False, with nothing
    // written or flushed, when no line was queued.
    bool FlushLogQueue();

    // Body of the writer thread: one batch per wake-up, a short pause after
    // each batch so that lines arriving close together share the next one,
    // and a last batch after the stop so that no line queued before it is
    // lost.
    void LogWriterThreadProc();

    Clock& clock_;
    LogFileSystem& files_;
    const std::chrono::milliseconds batchPause_;

    // Read by every logging thread, written by StartLog and StopLog.
    std::atomic<bool> running_{false};

    // Touched by StartLog before the writer exists, then by the writer alone,
    // then by StopLog after the writer has ended.
    std::unique_ptr<LogFile> file_;
    std::thread writer_;
    LogBuffer batch_;  // the lines being written, taken from queue_ in one swap

    std::mutex queueLock_;          // guards everything below
    std::condition_variable wake_;  // signalled when pending_ or stopRequested_ is set
    std::condition_variable pausing_;  // signalled when pausesBegun_ grows
    LogBuffer queue_;
    bool pending_ = false;         // the writer will look again without being woken
    bool stopRequested_ = false;   // StopLog asks the writer to finish
    bool acceptingLines_ = false;  // false from the stop on: late lines are dropped, not leaked
    std::uint64_t pausesBegun_ = 0;  // pauses after a batch the writer has entered
};

}  // namespace tavrin
