#include "log/diagnostic_log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace tavrin {

namespace {

// wvsprintfA writes at most 1,024 bytes, terminator included: a longer message
// is cut after 1,023 characters, and the log keeps that cut.
constexpr std::size_t kMessageBufferSize = 1024;

// Prefix (26) + message (1,023 at most) + CR LF always fits well inside, and
// so does the prefix of a clock reporting out-of-range fields.
constexpr std::size_t kLineBufferSize = 4096;

// A queue that reaches this many bytes ends the pause at once: under a flood
// of lines (a fast device logs two per chunk) the batches, and the memory
// they hold, stay this size instead of growing with the line rate.
constexpr std::size_t kFullBatchBytes = 64 * 1024;

constexpr char kLineFormat[] = "[%02d/%02d/%04d %02d:%02d:%02d:%03d] %s\r\n";
constexpr std::size_t kPrefixLength = 26;

// Writes the 26-character prefix "[dd/mm/yyyy hh:mm:ss:mmm] " of kLineFormat
// digit by digit, so that a line costs one formatting pass (the message's)
// rather than two. False, with nothing promised about `out`, when a field
// does not fit its width; kLineFormat then builds the line.
bool WriteStampPrefix(const LocalTime& t, char* out) {
    struct Field {
        int value;
        int width;
        int limit;
        char after;
    };
    const Field fields[] = {
        {t.day, 2, 100, '/'},           {t.month, 2, 100, '/'},  {t.year, 4, 10000, ' '},
        {t.hour, 2, 100, ':'},          {t.minute, 2, 100, ':'}, {t.second, 2, 100, ':'},
        {t.milliseconds, 3, 1000, ']'},
    };
    *out++ = '[';
    for (const Field& field : fields) {
        if (field.value < 0 || field.value >= field.limit) return false;
        int value = field.value;
        for (int i = field.width - 1; i >= 0; --i, value /= 10) {
            out[i] = static_cast<char>('0' + value % 10);
        }
        out += field.width;
        *out++ = field.after;
    }
    *out = ' ';
    return true;
}

}  // namespace

DiagnosticLog::DiagnosticLog(Clock& clock, LogFileSystem& files,
                             std::chrono::milliseconds batchPause)
    : clock_(clock), files_(files), batchPause_(batchPause) {}

DiagnosticLog::~DiagnosticLog() {
    StopLog();
}

bool DiagnosticLog::IsRunning() const {
    return running_.load(std::memory_order_acquire);
}

std::int32_t DiagnosticLog::StartLog(const std::string& fileName) {
    if (IsRunning()) return kLogOk;  // the file is not opened a second time

    std::unique_ptr<LogFile> file = files_.OpenLog(fileName);
    if (!file) return kLogFail;
    file_ = std::move(file);

    {
        std::lock_guard<std::mutex> lock(queueLock_);
        pending_ = false;
        stopRequested_ = false;
        acceptingLines_ = true;
    }
    try {
        writer_ = std::thread(&DiagnosticLog::LogWriterThreadProc, this);
    } catch (const std::system_error&) {
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            acceptingLines_ = false;
        }
        file_.reset();
        files_.DeleteLog(fileName);  // created just now, and no run's log
        return kLogFail;
    }

    running_.store(true, std::memory_order_release);
    return kLogOk;
}

std::int32_t DiagnosticLog::StopLog() {
    if (!writer_.joinable()) return 0;  // never started, start failed, or stopped already

    // New calls of LogMessage return at once from here on; a call already past
    // that check is caught by acceptingLines_ under the lock.
    running_.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        stopRequested_ = true;
        acceptingLines_ = false;
    }
    wake_.notify_one();
    writer_.join();  // the writer has flushed everything queued before the stop

    if (file_) {
        file_->Flush();
        file_.reset();  // closes the file
    }
    return 0;
}

void DiagnosticLog::LogMessage(const char* format, ...) {
    if (!IsRunning()) return;

    // The message is formatted straight into its place in the line.
    char line[kLineBufferSize];
    char* const message = line + kPrefixLength;
    va_list args;
    va_start(args, format);
    const int formatted = std::vsnprintf(message, kMessageBufferSize, format, args);
    va_end(args);
    if (formatted < 0) message[0] = '\0';
    // Up to the first zero, as "%s" would take it (a "%c" of 0 ends the message).
    const std::size_t messageLength = std::strlen(message);

    // Stamped after formatting, at the time of the call rather than of the write.
    const LocalTime now = clock_.Now();

    std::size_t length;
    if (WriteStampPrefix(now, line)) {
        std::memcpy(message + messageLength, "\r\n", 2);
        length = kPrefixLength + messageLength + 2;
    } else {
        char copy[kMessageBufferSize];
        std::memcpy(copy, message, messageLength + 1);
        const int written =
            std::snprintf(line, sizeof line, kLineFormat, now.day, now.month, now.year, now.hour,
                          now.minute, now.second, now.milliseconds, copy);
        if (written < 0) return;
        length = static_cast<std::size_t>(written) < sizeof line ? static_cast<std::size_t>(written)
                                                                 : sizeof line - 1;
    }
    QueueLogLine(line, length);
}

void DiagnosticLog::QueueLogLine(const char* line, std::size_t length) {
    bool wakeWriter;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        if (!acceptingLines_) return;  // the writer has made its last flush or is about to
        const std::size_t queuedBefore = queue_.Size();
        // Out of memory: this one line is lost, the caller is not told.
        if (!queue_.Append(line, length)) return;
        // Only the first line after the writer last looked needs a wake-up;
        // later ones are drained by the same flush, unless they fill it.
        wakeWriter =
            !pending_ || (queuedBefore < kFullBatchBytes && queue_.Size() >= kFullBatchBytes);
        pending_ = true;
    }
    if (wakeWriter) wake_.notify_one();
}

bool DiagnosticLog::WaitForPauses(std::uint64_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(queueLock_);
    return pausing_.wait_for(lock, timeout, [&] { return pausesBegun_ >= count; });
}

bool DiagnosticLog::FlushLogQueue() {
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        queue_.SwapWith(batch_);
    }
    if (batch_.Empty()) return false;
    // Only this thread writes the file, so batches reach it in queue order.
    file_->Write(batch_.Data(), batch_.Size());
    file_->Flush();
    batch_.Clear();  // its storage takes the next batch
    return true;
}

void DiagnosticLog::LogWriterThreadProc() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(queueLock_);
            wake_.wait(lock, [this] { return stopRequested_ || pending_; });
            if (stopRequested_) break;  // the stop wins over pending lines; they follow below
            pending_ = false;           // a line queued during the flush asks for another one
        }
        // Nothing came since the last batch: sleep until a line does.
        if (!FlushLogQueue()) continue;

        // A line rarely comes alone (every chunk of an upgrade logs two): let
        // the next ones gather for a moment rather than wake for each. Lines
        // queued meanwhile see pending_ set and wake nobody until they fill a
        // batch; the stop ends the pause at once.
        std::unique_lock<std::mutex> lock(queueLock_);
        pending_ = true;
        // Counted under the lock the wait releases: whoever sees the count
        // next finds the writer waiting.
        ++pausesBegun_;
        pausing_.notify_all();
        wake_.wait_for(lock, batchPause_,
                       [this] { return stopRequested_ || queue_.Size() >= kFullBatchBytes; });
        if (stopRequested_) break;
    }
    FlushLogQueue();
}

}  // namespace tavrin
