// Log file seam: the one file the diagnostic log writes.
// Implementations: platform/win32/win32_log_file_system,
// platform/posix/posix_log_file_system.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tavrin {

// An open log file, owned by the diagnostic log. Closed when destroyed. One
// thread at a time uses it: the log's writer thread while the log runs, the
// thread that stops the log afterwards. No logging thread ever waits for it.
class LogFile {
public:
    virtual ~LogFile() = default;

    // Writes `size` bytes as a text stream does: every LF is stored as CR LF,
    // every other byte as it is. May block for as long as the disk takes.
    // Failures are not reported (the log never fails its caller).
    virtual void Write(const char* text, std::size_t size) = 0;

    // Hands what was written so far to the system, so that a crash after it
    // loses none of it. May block for the disk. (Win32: fflush.)
    virtual void Flush() = 0;
};

class LogFileSystem {
public:
    virtual ~LogFileSystem() = default;

    // Creates the file `name` in the current directory, new: a file of that
    // name that exists already (an earlier run's log, or another copy's) is
    // never opened nor emptied. Keeps other processes from writing the file
    // while it is open. The caller owns the returned file. Null when the name
    // is taken or no file can be made. Called by start-up's thread.
    // (Win32: CreateFileA(CREATE_NEW, FILE_SHARE_READ) as a text stream.)
    virtual std::unique_ptr<LogFile> OpenLog(const std::string& name) = 0;

    // Removes the file `name`, which this run created. Must not remove a file
    // that another running copy has open for its log. Returns true when the
    // file was removed. Called by start-up's thread once the log is closed.
    // (Win32: DeleteFileA.)
    virtual bool DeleteLog(const std::string& name) = 0;
};

}  // namespace tavrin
