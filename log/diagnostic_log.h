// The diagnostic log: time-stamped lines queued by any thread, written to one
// file per run by a single writer thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/log_file.h"

namespace tavrin {

constexpr std::int32_t kLogOk = 0;                                        // S_OK
constexpr std::int32_t kLogFail = static_cast<std::int32_t>(0x80004005u);  // E_FAIL

#if defined(__GNUC__)
#define TAVRIN_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define TAVRIN_PRINTF_FORMAT(fmt, args)
#endif

class DiagnosticLog {
public:
    DiagnosticLog(Clock& clock, LogFileSystem& files);
    ~DiagnosticLog();  // stops the log if it is still running
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    // Opens the file and starts the writer. kLogOk when running afterwards
    // (also when it was running already), kLogFail otherwise.
    std::int32_t StartLog(const std::string& fileName);

    // Stops the writer after every line queued before the call is written,
    // then closes the file. Returns 0 in every case.
    std::int32_t StopLog();

    // printf-style; stamps the message with the local time and queues the
    // line. Returns at once and drops the line while the log is not running.
    void LogMessage(const char* format, ...) TAVRIN_PRINTF_FORMAT(2, 3);

    bool IsRunning() const;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace tavrin
