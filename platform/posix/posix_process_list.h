// Running processes on Linux, read from /proc.
#pragma once

#include "platform/process.h"

namespace tavrin {

class PosixProcessList : public ProcessList {
  public:
    // Each process's command name (/proc/<pid>/comm, at most 15 characters),
    // in /proc order. Processes that end during the walk are skipped.
    std::vector<std::string> RunningProcessImageNames() override;
};

}  // namespace tavrin
