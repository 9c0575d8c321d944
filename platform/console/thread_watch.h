// The threads that handler calls start. The console's end of input may close
// the dialog only once the work a button started is over, and that work runs
// on threads the dialog layer cannot otherwise see; the kernel lists every
// thread of the process under /proc/self/task.
#pragma once

#include <sys/types.h>

#include <functional>
#include <set>

namespace tavrin {

class ThreadWatch {
  public:
    // Runs `call` on this thread; threads that exist after it and did not
    // exist before are watched until they end.
    void Run(const std::function<void()>& call);

    // True while a watched thread is still running.
    bool AnyRunning();

  private:
    std::set<pid_t> watched_;
};

// Kernel ids of the process's threads now.
std::set<pid_t> CurrentThreadIds();

}  // namespace tavrin
