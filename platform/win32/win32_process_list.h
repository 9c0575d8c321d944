// Running processes on Windows, from a Toolhelp snapshot.
#pragma once

#include "platform/process.h"

namespace tavrin {

class Win32ProcessList : public ProcessList {
  public:
    std::vector<std::string> RunningProcessImageNames() override;
};

}  // namespace tavrin
