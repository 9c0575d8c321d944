// Process priority and the single-instance mutex on Linux.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/process.h"

namespace tavrin {

class PosixProcessHost : public ProcessHost {
  public:
    // Moves the process to nice -10 unless it already runs higher; without
    // the right to do so nothing changes.
    void RaisePriority() override;

    // A named mutex seen by every process on the machine, whatever its user:
    // an abstract-namespace unix socket bound to a name made from `name`. The
    // kernel frees the name when the last descriptor closes, which is the
    // process's end: a crashed holder never leaves a stale lock behind.
    bool CreateSingleInstanceMutex(const std::string& name, bool* alreadyExists) override;

  private:
    // Descriptors of the names bound so far. Deliberately never closed, not
    // even by the destructor: the mutex must be held until the process ends,
    // as a Windows mutex handle that is never closed is.
    std::mutex mutex_;
    std::vector<int> heldSockets_;
};

}  // namespace tavrin
