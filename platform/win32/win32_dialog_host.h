// Modal dialogs and the progress strip from the executable's own dialog
// templates: a small stand-in for the parts of a dialog framework the core
// needs.
#pragma once

#include <memory>

#include "platform/dialogs.h"

namespace tavrin {

class Win32DialogWindow;

class Win32DialogHost final : public DialogHost {
  public:
    // Registers the common progress-bar class the templates use.
    Win32DialogHost();

    // DialogBoxParamA, no owner. The dialog procedure hands WM_INITDIALOG to
    // OnInitDialog and then centres the window on the screen; IDOK and
    // IDCANCEL clicks go to OnOK and OnCancel (which decide whether to end
    // the dialog); system commands of the program's own (below SC_SIZE) go to
    // OnSysCommand, the system's own get the default handling. An exception
    // thrown by the handler ends the dialog and is rethrown from here.
    int RunModal(int templateId, DialogHandler& handler) override;

    // Template 100, owned by the running modal dialog (none when no dialog
    // runs) and centred over it; OK, Escape or the close box end it, and so
    // does the end of the dialog it is owned by. Not opened once that dialog
    // has been ended.
    void RunAboutBox() override;

    // CreateDialogParamA on the calling thread. `parent` must be a window
    // made by this host; null otherwise or when the window cannot be made.
    std::unique_ptr<StripWindow> CreateStrip(DialogWindow& parent) override;

  private:
    // The window of the modal dialog RunModal runs; main thread only.
    std::shared_ptr<Win32DialogWindow> running_;
};

}  // namespace tavrin
