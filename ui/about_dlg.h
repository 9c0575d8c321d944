// CAboutDlg: the About box, reached from the main dialog's menu.
#pragma once

#include "platform/view.h"

namespace tavrin {

class CAboutDlg {
  public:
    explicit CAboutDlg(MainView& view) : view_(view) {}

    // Runs the box modally over the dialog; returns when the user closes it.
    void DoModal() { view_.ShowAbout(); }

  private:
    MainView& view_;
};

}  // namespace tavrin
