/*
 * Message boxes are built straight from their arguments, while the main dialog runs inside one
 * blocking DialogBoxParamA call. RunMainDialog passes its MainDialogRun as the creation parameter;
 * WM_INITDIALOG ties it to the window, and later messages find it there. Those are offered to the
 * view first, and what it declines may become a call on the events. An exception goes back through
 * the same struct and surfaces once the modal loop has ended.
 */
#include "platform/win32/win32_user_interface.h"

// clang-format off
#include "platform/win32/windows_include.h"  // windows.h, which commctrl.h needs first
#include <commctrl.h>
// clang-format on

#include <exception>
#include <memory>

#include "platform/win32/win32_main_view.h"
#include "platform/win32/win32_window_layout.h"

namespace tavrin {
namespace {

UINT NoticeStyle(NoticeKind kind) {
    switch (kind) {
        case NoticeKind::Information:
            return MB_OK | MB_ICONINFORMATION;
        case NoticeKind::Warning:
            return MB_OK | MB_ICONEXCLAMATION;
        case NoticeKind::Error:
            return MB_OK | MB_ICONERROR;
        case NoticeKind::SystemModal:
            return MB_OK | MB_SYSTEMMODAL;
    }
    return MB_OK;
}

// What the dialog procedure of one RunMainDialog needs; lives on
// RunMainDialog's stack and is reachable from the window through DWLP_USER.
struct MainDialogRun {
    MainViewEvents& events;
    std::shared_ptr<Win32MainView> view;
    std::exception_ptr failure;  // thrown by an event, rethrown by RunMainDialog
};

// Null until WM_INITDIALOG has stored the pointer, because a new dialog's extra bytes start at
// zero.
MainDialogRun* DialogOf(HWND hwnd) {
    return reinterpret_cast<MainDialogRun*>(GetWindowLongPtrA(hwnd, DWLP_USER));
}

// Program-defined system-menu commands lie below the system's own.
bool IsProgramSysCommand(WPARAM command) {
    // The system uses the low four bits itself, so they are masked off: SC_CLOSE arriving as
    // 0xF063 becomes 0xF060, which is not below SC_SIZE (0xF000), while 0x0010 is.
    return (command & 0xFFF0) < SC_SIZE;
}

INT_PTR HandleMainMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<MainDialogRun*>(lParam);
        // Stored before the view exists: a message sent while the view is being built finds the
        // pointer but a null view, and gets the default handling.
        SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
        dialog->view = std::make_shared<Win32MainView>(hwnd);
        dialog->events.OnInitDialog(dialog->view);
        CentreWindow(hwnd);
        return TRUE;
    }

    MainDialogRun* dialog = DialogOf(hwnd);
    if (dialog == nullptr || !dialog->view) return FALSE;  // before WM_INITDIALOG

    INT_PTR result = FALSE;
    if (dialog->view->HandleMessage(message, wParam, lParam, &result)) return result;

    switch (message) {
        case WM_COMMAND:
            // Esc and the default handling of WM_CLOSE also arrive as IDCANCEL with BN_CLICKED, so
            // they reach OnCancel just as a click does.
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            if (LOWORD(wParam) == IDOK) {
                dialog->events.OnOK();
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                dialog->events.OnCancel();
                return TRUE;
            }
            return FALSE;
        case WM_SYSCOMMAND:
            if (!IsProgramSysCommand(wParam)) return FALSE;
            if ((wParam & 0xFFF0) == kAboutMenuCommand) dialog->events.OnAbout();
            SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
            return TRUE;
        case WM_DESTROY:
            dialog->view->MarkGone();
            return FALSE;
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK MainDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A C++ exception must not unwind through the system's frames: keep it
    // for RunMainDialog and end the dialog instead.
    try {
        return HandleMainMessage(hwnd, message, wParam, lParam);
    } catch (...) {
        MainDialogRun* dialog =
            message == WM_INITDIALOG ? reinterpret_cast<MainDialogRun*>(lParam) : DialogOf(hwnd);
        // EndDialog only flags the dialog to close, so WM_DESTROY still arrives and may throw as
        // well; the first exception is the one kept.
        if (dialog != nullptr && !dialog->failure) dialog->failure = std::current_exception();
        ::EndDialog(hwnd, -1);
        return FALSE;
    }
}

}  // namespace

Win32UserInterface::Win32UserInterface(int mainDialog) : mainDialog_(mainDialog) {
    INITCOMMONCONTROLSEX classes;
    classes.dwSize = sizeof(classes);
    classes.dwICC = ICC_PROGRESS_CLASS;
    // Has to come before the dialog is made: a template that names an unregistered control class
    // makes its creation fail.
    InitCommonControlsEx(&classes);
}

void Win32UserInterface::ShowNotice(NoticeKind kind, const std::string& text,
                                    const std::string* caption) {
    MessageBoxA(nullptr, text.c_str(), caption != nullptr ? caption->c_str() : nullptr,
                NoticeStyle(kind));
}

bool Win32UserInterface::AskYesNo(const std::string& text, const std::string& caption) {
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONEXCLAMATION) ==
           IDYES;
}

int Win32UserInterface::RunMainDialog(MainViewEvents& events, DialogPresentation /*presentation*/) {
    MainDialogRun dialog{events, nullptr, nullptr};
    const INT_PTR endCode =
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(mainDialog_), nullptr,
                        MainDialogProc, reinterpret_cast<LPARAM>(&dialog));
    // Also when the window never got as far as WM_DESTROY.
    if (dialog.view) dialog.view->MarkGone();
    // With no exception kept, a dialog that could not be created ends here too: DialogBoxParamA
    // returns -1, which is passed on as the end code.
    if (dialog.failure) std::rethrow_exception(dialog.failure);
    return static_cast<int>(endCode);
}

}  // namespace tavrin
