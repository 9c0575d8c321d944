// Process priority and the single-instance mutex on Windows.
#pragma once

#include "platform/process.h"

namespace tavrin {

class Win32ProcessHost : public ProcessHost {
  public:
    void RaisePriority() override;

    // The handle is never closed: the mutex is the program's claim to be the
    // one copy running, and the system releases it when the process ends.
    bool CreateSingleInstanceMutex(const std::string& name, bool* alreadyExists) override;
};

}  // namespace tavrin
