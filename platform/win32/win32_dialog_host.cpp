#include "platform/win32/win32_dialog_host.h"

// clang-format off
#include "platform/win32/win32_dialog_window.h"  // windows.h, which commctrl.h needs first
#include <commctrl.h>
// clang-format on

#include <exception>

#include "platform/win32/win32_strip_window.h"
#include "platform/win32/win32_window_layout.h"
#include "res/resource_ids.h"

namespace tavrin {
namespace {

// What the dialog procedure of one RunModal needs; lives on RunModal's stack
// and is reachable from the window through DWLP_USER.
struct ModalDialog {
    DialogHandler& handler;
    std::shared_ptr<Win32DialogWindow> window;
    std::exception_ptr failure;  // thrown by the handler, rethrown by RunModal
    std::shared_ptr<Win32DialogWindow>* running;  // the host's record of the running dialog
};

ModalDialog* DialogOf(HWND hwnd) {
    return reinterpret_cast<ModalDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
}

// Program-defined system-menu commands lie below the system's own.
bool IsProgramSysCommand(WPARAM command) {
    return (command & 0xFFF0) < SC_SIZE;
}

INT_PTR HandleModalMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<ModalDialog*>(lParam);
        SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
        dialog->window = std::make_shared<Win32DialogWindow>(hwnd);
        *dialog->running = dialog->window;
        const bool setFocus = dialog->handler.OnInitDialog(dialog->window);
        CentreWindow(hwnd);
        return setFocus ? TRUE : FALSE;
    }

    ModalDialog* dialog = DialogOf(hwnd);
    if (dialog == nullptr || !dialog->window) return FALSE;  // before WM_INITDIALOG

    INT_PTR result = FALSE;
    if (dialog->window->HandleMessage(message, wParam, lParam, &result)) return result;

    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            if (LOWORD(wParam) == IDOK) {
                dialog->handler.OnOK();
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                dialog->handler.OnCancel();
                return TRUE;
            }
            return FALSE;
        case WM_SYSCOMMAND:
            if (!IsProgramSysCommand(wParam)) return FALSE;
            dialog->handler.OnSysCommand(static_cast<unsigned>(wParam));
            SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
            return TRUE;
        case WM_DESTROY:
            dialog->window->MarkGone();
            return FALSE;
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK ModalDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A C++ exception must not unwind through the system's frames: keep it
    // for RunModal and end the dialog instead.
    try {
        return HandleModalMessage(hwnd, message, wParam, lParam);
    } catch (...) {
        ModalDialog* dialog =
            message == WM_INITDIALOG ? reinterpret_cast<ModalDialog*>(lParam) : DialogOf(hwnd);
        if (dialog != nullptr && !dialog->failure) dialog->failure = std::current_exception();
        ::EndDialog(hwnd, -1);
        return FALSE;
    }
}

// lParam of WM_INITDIALOG: the main dialog the box is run over, or null.
INT_PTR CALLBACK AboutBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* owner = reinterpret_cast<Win32DialogWindow*>(lParam);
            SetWindowLongPtrA(hwnd, DWLP_USER, static_cast<LONG_PTR>(lParam));
            CentreWindow(hwnd);
            if (owner != nullptr) {
                owner->SetModalBox(hwnd);
                // Ended while the box was being made: nothing may wait on it.
                if (owner->HasEnded()) ::EndDialog(hwnd, IDCANCEL);
            }
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                ::EndDialog(hwnd, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY: {
            auto* owner = reinterpret_cast<Win32DialogWindow*>(GetWindowLongPtrA(hwnd, DWLP_USER));
            if (owner != nullptr) owner->SetModalBox(nullptr);
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

Win32DialogHost::Win32DialogHost() {
    INITCOMMONCONTROLSEX classes;
    classes.dwSize = sizeof(classes);
    classes.dwICC = ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&classes);
}

int Win32DialogHost::RunModal(int templateId, DialogHandler& handler) {
    ModalDialog dialog{handler, nullptr, nullptr, &running_};
    const INT_PTR endCode =
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), nullptr,
                        ModalDialogProc, reinterpret_cast<LPARAM>(&dialog));
    running_.reset();
    // Also when the window never got as far as WM_DESTROY.
    if (dialog.window) dialog.window->MarkGone();
    if (dialog.failure) std::rethrow_exception(dialog.failure);
    return static_cast<int>(endCode);
}

void Win32DialogHost::RunAboutBox() {
    // Owned by the running main dialog itself, not by whichever window is
    // active: the box is then always modal over the dialog, and a second box
    // cannot be opened from the disabled dialog's menu.
    const std::shared_ptr<Win32DialogWindow> owner = running_;
    HWND ownerHandle = nullptr;
    if (owner) {
        if (owner->IsGone() || owner->HasEnded()) return;  // the run has ended the dialog
        ownerHandle = owner->Handle();
    }
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUTBOX), ownerHandle,
                    AboutBoxProc, reinterpret_cast<LPARAM>(owner.get()));
}

std::unique_ptr<StripWindow> Win32DialogHost::CreateStrip(DialogWindow& parent) {
    auto* window = dynamic_cast<Win32DialogWindow*>(&parent);
    if (window == nullptr || window->IsGone()) return nullptr;
    return Win32StripWindow::Create(IDD_PROGRESS_STRIP, window->Handle());
}

}  // namespace tavrin
