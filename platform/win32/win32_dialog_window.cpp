#include "platform/win32/win32_dialog_window.h"

#include <algorithm>

namespace tavrin {
namespace {

// Private messages to the dialog. kRunRequest carries a pointer to a pending
// Action in lParam; kEndDialog asks the dialog's thread to end the dialog
// with the recorded end code.
constexpr UINT kRunRequest = WM_APP + 0x51;
constexpr UINT kEndDialog = WM_APP + 0x52;

}  // namespace

Win32DialogWindow::Win32DialogWindow(HWND hwnd)
    : hwnd_(hwnd), threadId_(GetWindowThreadProcessId(hwnd, nullptr)) {}

Win32DialogWindow::~Win32DialogWindow() = default;

bool Win32DialogWindow::IsOnDialogThread() const {
    return GetCurrentThreadId() == threadId_;
}

std::intptr_t Win32DialogWindow::OnDialogThread(const Action& action) {
    if (gone_.load()) return 0;
    if (IsOnDialogThread()) return action();

    {
        std::lock_guard<std::mutex> lock(pendingLock_);
        pending_.push_back(&action);
    }
    // Blocks until the dialog's thread has run the action. If the window goes
    // away first, SendMessageA fails or is released with 0 when the window is
    // destroyed, and the action never runs.
    const LRESULT result = SendMessageA(hwnd_, kRunRequest, 0, reinterpret_cast<LPARAM>(&action));
    {
        std::lock_guard<std::mutex> lock(pendingLock_);
        pending_.erase(std::find(pending_.begin(), pending_.end(), &action));
    }
    return result;
}

bool Win32DialogWindow::IsPending(const Action* action) {
    std::lock_guard<std::mutex> lock(pendingLock_);
    return std::find(pending_.begin(), pending_.end(), action) != pending_.end();
}

void Win32DialogWindow::SetControlText(int controlId, const std::string& text) {
    OnDialogThread([&]() -> std::intptr_t {
        SetDlgItemTextA(hwnd_, controlId, text.c_str());
        return 0;
    });
}

void Win32DialogWindow::EnableControl(int controlId, bool enable) {
    OnDialogThread([&]() -> std::intptr_t {
        EnableWindow(GetDlgItem(hwnd_, controlId), enable ? TRUE : FALSE);
        return 0;
    });
}

std::intptr_t Win32DialogWindow::SendControlMessage(int controlId, unsigned message,
                                                    std::uintptr_t wParam, std::intptr_t lParam) {
    return OnDialogThread([&]() -> std::intptr_t {
        return SendDlgItemMessageA(hwnd_, controlId, message, static_cast<WPARAM>(wParam),
                                   static_cast<LPARAM>(lParam));
    });
}

void Win32DialogWindow::UpdateAndShow() {
    OnDialogThread([&]() -> std::intptr_t {
        UpdateWindow(hwnd_);
        ShowWindow(hwnd_, SW_SHOW);
        return 0;
    });
}

void Win32DialogWindow::AppendSystemMenuItem(unsigned command, const std::string& text) {
    OnDialogThread([&]() -> std::intptr_t {
        HMENU menu = GetSystemMenu(hwnd_, FALSE);
        if (menu == nullptr) return 0;
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, command, text.c_str());
        return 0;
    });
}

void Win32DialogWindow::SetIcon(int iconId) {
    OnDialogThread([&]() -> std::intptr_t {
        icon_ = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(iconId));
        SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
        SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
        return 0;
    });
}

void Win32DialogWindow::EndDialog(int endCode) {
    if (gone_.load()) return;
    {
        std::lock_guard<std::mutex> lock(endLock_);
        if (!ended_) {
            ended_ = true;
            endCode_ = endCode;
        }
    }
    if (IsOnDialogThread()) {
        EndOnDialogThread();
    } else {
        // Not SendMessage: the caller must not wait for the dialog's thread,
        // which may still be inside WM_INITDIALOG. The modal loop picks the
        // message up as soon as it runs.
        PostMessageA(hwnd_, kEndDialog, 0, 0);
    }
}

bool Win32DialogWindow::HasEnded() {
    std::lock_guard<std::mutex> lock(endLock_);
    return ended_;
}

void Win32DialogWindow::EndOnDialogThread() {
    int code;
    {
        std::lock_guard<std::mutex> lock(endLock_);
        if (!ended_) return;
        code = endCode_;
    }
    // The box's loop returns first, then the dialog's loop sees its own end.
    if (modalBox_ != nullptr) ::EndDialog(modalBox_, IDCANCEL);
    ::EndDialog(hwnd_, code);
}

void Win32DialogWindow::MarkGone() {
    gone_.store(true);
}

bool Win32DialogWindow::PaintIconIfMinimised() {
    if (icon_ == nullptr || !IsIconic(hwnd_)) return false;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    SendMessageA(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(hwnd_, &client);
    const POINT origin =
        MinimisedIconOrigin(client.right - client.left, client.bottom - client.top,
                            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    DrawIcon(dc, origin.x, origin.y, icon_);
    EndPaint(hwnd_, &paint);
    return true;
}

bool Win32DialogWindow::HandleMessage(UINT message, WPARAM, LPARAM lParam, INT_PTR* result) {
    switch (message) {
        case kRunRequest: {
            const auto* action = reinterpret_cast<const Action*>(lParam);
            const std::intptr_t value = IsPending(action) ? (*action)() : 0;
            SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, static_cast<LONG_PTR>(value));
            *result = TRUE;
            return true;
        }
        case kEndDialog:
            EndOnDialogThread();
            *result = TRUE;
            return true;
        case WM_PAINT:
            if (!PaintIconIfMinimised()) return false;
            *result = TRUE;
            return true;
        case WM_QUERYDRAGICON:
            if (icon_ == nullptr) return false;
            // One of the messages whose answer a dialog procedure returns
            // directly instead of through DWLP_MSGRESULT.
            *result = reinterpret_cast<INT_PTR>(icon_);
            return true;
        default:
            return false;
    }
}

}  // namespace tavrin
