// Message boxes without an owner, and screen metrics.
#pragma once

#include "platform/dialogs.h"

namespace tavrin {

class Win32Desktop final : public Desktop {
  public:
    // MessageBoxA(NULL, ...): runs its own message loop, so any thread may
    // call it, also one that has no windows.
    int MessageBox(const std::string& text, const std::string* caption, unsigned style) override;

    int SystemMetric(int index) override;
};

}  // namespace tavrin
