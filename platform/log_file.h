// Log file seam: the one file the diagnostic log writes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tavrin {

// An open log file. Closed when destroyed.
class LogFile {
public:
    virtual ~LogFile() = default;

    // Writes `size` bytes as a text stream does: every LF is stored as CR LF,
    // every other byte as it is. Failures are not reported (the log never
    // fails its caller).
    virtual void Write(const char* text, std::size_t size) = 0;

    // fflush.
    virtual void Flush() = 0;
};

class LogFileSystem {
public:
    virtual ~LogFileSystem() = default;

    // _fsopen(name, "w+", _SH_DENYWR): creates or empties the file and keeps
    // other processes from writing it while it is open. Returns null when the
    // file cannot be had for writing; the file is then left untouched.
    virtual std::unique_ptr<LogFile> OpenLog(const std::string& name) = 0;

    // DeleteFileA. Must not remove a file that another running copy has open
    // for its log. Returns true when the file was removed.
    virtual bool DeleteLog(const std::string& name) = 0;
};

}  // namespace tavrin
