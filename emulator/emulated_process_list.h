// The process list of the emulated host: the usual system processes, and the
// media player when the scenario runs it.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace tavrin {

class EmulatedProcessList : public ProcessList {
  public:
    explicit EmulatedProcessList(bool lumivoxRunning);

    std::vector<std::string> RunningProcessImageNames() override { return names_; }

  private:
    std::vector<std::string> names_;
};

}  // namespace tavrin
