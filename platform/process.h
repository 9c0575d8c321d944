// Process seam: priority, the single-instance mutex, and the process list.
// Implementations: ProcessHost in platform/win32/win32_process_host and
// platform/posix/posix_process_host; ProcessList in
// platform/win32/win32_process_list, platform/posix/posix_process_list, the
// emulator's (emulator/emulated_process_list), the replay's and the
// recorder's (record/).
#pragma once

#include <string>
#include <vector>

namespace tavrin {

// Used by start-up's thread alone, before the dialog exists.
class ProcessHost {
public:
    virtual ~ProcessHost() = default;

    // SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS); failures ignored.
    virtual void RaisePriority() = 0;

    // CreateMutexA(no security attributes, not owned, name), then GetLastError
    // at once. True with *alreadyExists when the name is taken by another
    // copy (ERROR_ALREADY_EXISTS, or no handle and ERROR_ACCESS_DENIED: a
    // copy of another user); true alone when this process now holds it;
    // false when the mutex cannot be made, which start-up must not read as
    // another copy. The mutex is held until the process ends.
    virtual bool CreateSingleInstanceMutex(const std::string& name, bool* alreadyExists) = 0;
};

class ProcessList {
public:
    virtual ~ProcessList() = default;

    // The image name (file name, possibly with a path) of each running
    // process, in the system's order; empty when the list cannot be had. A
    // copy the caller owns. Called by the upgrade worker before it writes
    // anything; blocks only while the system builds the list.
    // (Win32: a Toolhelp snapshot, each entry's szExeFile.)
    virtual std::vector<std::string> RunningProcessImageNames() = 0;
};

}  // namespace tavrin
