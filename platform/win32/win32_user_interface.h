// The user interface on Win32: message boxes without an owner, and the main
// dialog run modally from the executable's own templates.
#pragma once

#include <string>

#include "platform/view.h"
#include "res/resource_ids.h"

namespace tavrin {

class Win32UserInterface final : public UserInterface {
  public:
    // Registers the common progress-bar class the templates use. The main
    // dialog is made from template `mainDialog`.
    explicit Win32UserInterface(int mainDialog = IDD_FLASH_DIALOG);

    // MessageBoxA(NULL, ...), which runs its own message loop, so any thread
    // may call these, also one that has no windows. MB_OK with
    // MB_ICONINFORMATION, MB_ICONEXCLAMATION, MB_ICONERROR or MB_SYSTEMMODAL
    // by kind.
    void ShowNotice(NoticeKind kind, const std::string& text, const std::string* caption) override;
    // MB_YESNO | MB_ICONEXCLAMATION; true for IDYES.
    bool AskYesNo(const std::string& text, const std::string& caption) override;

    // DialogBoxParamA, no owner. WM_INITDIALOG makes the view (which sets the
    // icon), hands it to OnInitDialog and then centres the window on the
    // screen; IDOK and IDCANCEL clicks go to OnOK and OnCancel (which decide
    // whether to end the dialog); the About item goes to OnAbout, other
    // system commands of the program's own (below SC_SIZE) are swallowed and
    // the system's own get the default handling. Either presentation shows
    // the window: a silent run's dialog is on the screen, unchanged.
    int RunMainDialog(MainViewEvents& events, DialogPresentation presentation) override;

  private:
    const int mainDialog_;
};

}  // namespace tavrin
