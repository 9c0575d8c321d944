// Process seam: priority, the single-instance mutex, and the process list.
#pragma once

#include <string>
#include <vector>

namespace tavrin {

class ProcessHost {
public:
    virtual ~ProcessHost() = default;

    // SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS); failures ignored.
    virtual void RaisePriority() = 0;

    // CreateMutexA(no security attributes, not owned, name), then GetLastError
    // at once. Returns false when no handle came back; otherwise true, with
    // *alreadyExists telling whether the name was taken (ERROR_ALREADY_EXISTS).
    // The mutex is held until the process ends.
    virtual bool CreateSingleInstanceMutex(const std::string& name, bool* alreadyExists) = 0;
};

class ProcessList {
public:
    virtual ~ProcessList() = default;

    // Toolhelp snapshot of the running processes: each one's image name
    // (szExeFile), in snapshot order. Empty when the snapshot fails.
    virtual std::vector<std::string> RunningProcessImageNames() = 0;
};

}  // namespace tavrin
