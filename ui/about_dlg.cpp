/*
 * Forwards the modal About box request to dialogs_, returning no result.
 */
#include "ui/about_dlg.h"

namespace tavrin {

void CAboutDlg::DoModal() {
    dialogs_.RunAboutBox();
}

}  // namespace tavrin
