// CAboutDlg: the About box (template 100), reached from the system menu.
#pragma once

#include "platform/dialogs.h"

namespace tavrin {

class CAboutDlg {
  public:
    explicit CAboutDlg(DialogHost& dialogs) : dialogs_(dialogs) {}

    // Runs the box modally; returns when its OK button ends it.
    void DoModal();

  private:
    DialogHost& dialogs_;
};

}  // namespace tavrin
