// The user interface over the dialog-framework seam (Desktop, DialogHost):
// what the program shows, turned into message boxes, dialog controls and
// progress-bar messages. It lets the back ends of that seam run the program
// until they speak the view themselves.
#pragma once

#include <memory>

#include "platform/dialogs.h"
#include "platform/view.h"

namespace tavrin {

class DialogsBridge : public UserInterface {
  public:
    DialogsBridge(Desktop& desktop, DialogHost& dialogs) : desktop_(desktop), dialogs_(dialogs) {}

    void ShowNotice(NoticeKind kind, const std::string& text, const std::string* caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    int RunMainDialog(MainViewEvents& events) override;

  private:
    Desktop& desktop_;
    DialogHost& dialogs_;
};

}  // namespace tavrin
