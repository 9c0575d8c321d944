#include "platform/win32/win32_dialog_host.h"

// clang-format off
#include "platform/win32/win32_dialog_window.h"  // windows.h, which commctrl.h needs first
#include <commctrl.h>
// clang-format on

#include <exception>

#include "platform/win32/win32_strip_window.h"
#include "res/resource_ids.h"

namespace tavrin {
namespace {

// What the dialog procedure of one RunModal needs; lives on RunModal's stack
// and is reachable from the window through DWLP_USER.
struct ModalDialog {
    DialogHandler& handler;
    std::shared_ptr<Win32DialogWindow> window;
    std::exception_ptr failure;  // thrown by the handler, rethrown by RunModal
};

ModalDialog* DialogOf(HWND hwnd) {
    return reinterpret_cast<ModalDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
}

// Centres the window over its owner, or on the screen when it has none, and
// keeps it inside the work area of its monitor.
void CentreWindow(HWND hwnd) {
    RECT window;
    if (!GetWindowRect(hwnd, &window)) return;
    MONITORINFO monitor;
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
    const RECT& area = monitor.rcWork;
    RECT centre = area;
    HWND owner = GetWindow(hwnd, GW_OWNER);
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) {
        GetWindowRect(owner, &centre);
    }
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    int x = centre.left + (centre.right - centre.left - width) / 2;
    int y = centre.top + (centre.bottom - centre.top - height) / 2;
    if (x + width > area.right) x = area.right - width;
    if (y + height > area.bottom) y = area.bottom - height;
    if (x < area.left) x = area.left;
    if (y < area.top) y = area.top;
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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

INT_PTR CALLBACK AboutBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            CentreWindow(hwnd);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                ::EndDialog(hwnd, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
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
    ModalDialog dialog{handler, nullptr, nullptr};
    const INT_PTR endCode =
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), nullptr,
                        ModalDialogProc, reinterpret_cast<LPARAM>(&dialog));
    // Also when the window never got as far as WM_DESTROY.
    if (dialog.window) dialog.window->MarkGone();
    if (dialog.failure) std::rethrow_exception(dialog.failure);
    return static_cast<int>(endCode);
}

void Win32DialogHost::RunAboutBox() {
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUTBOX), GetActiveWindow(),
                    AboutBoxProc, 0);
}

std::unique_ptr<StripWindow> Win32DialogHost::CreateStrip(DialogWindow& parent) {
    auto* window = dynamic_cast<Win32DialogWindow*>(&parent);
    if (window == nullptr || window->IsGone()) return nullptr;
    return Win32StripWindow::Create(IDD_PROGRESS_STRIP, window->Handle());
}

}  // namespace tavrin
