#include "platform/win32/win32_main_view.h"

// clang-format off
#include "platform/win32/windows_include.h"  // windows.h, which commctrl.h needs first
#include <commctrl.h>
// clang-format on

#include <algorithm>

#include "platform/win32/win32_window_layout.h"
#include "res/resource_ids.h"

namespace tavrin {
namespace {

// Private messages to the dialog. kRunRequest carries a pointer to a pending
// Action in lParam; kEndDialog asks the dialog's thread to end the dialog
// with the recorded end code.
constexpr UINT kRunRequest = WM_APP + 0x51;
constexpr UINT kEndDialog = WM_APP + 0x52;

int ControlOf(ViewButton button) {
    return button == ViewButton::Upgrade ? IDC_UPGRADE : IDC_CLOSE;
}

// lParam of WM_INITDIALOG: the main dialog's view the box is run over.
INT_PTR CALLBACK AboutBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* owner = reinterpret_cast<Win32MainView*>(lParam);
            SetWindowLongPtrA(hwnd, DWLP_USER, static_cast<LONG_PTR>(lParam));
            CentreWindow(hwnd);
            owner->SetModalBox(hwnd);
            // Ended while the box was being made: nothing may wait on it.
            if (owner->HasEnded()) ::EndDialog(hwnd, IDCANCEL);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                ::EndDialog(hwnd, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY: {
            auto* owner = reinterpret_cast<Win32MainView*>(GetWindowLongPtrA(hwnd, DWLP_USER));
            if (owner != nullptr) owner->SetModalBox(nullptr);
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

Win32MainView::Win32MainView(HWND hwnd)
    : hwnd_(hwnd), threadId_(GetWindowThreadProcessId(hwnd, nullptr)) {
    icon_ = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_APP_ICON));
    SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
}

Win32MainView::~Win32MainView() = default;

bool Win32MainView::IsOnDialogThread() const {
    return GetCurrentThreadId() == threadId_;
}

void Win32MainView::OnDialogThread(const Action& action) {
    if (gone_.load()) return;
    if (IsOnDialogThread()) {
        action();
        return;
    }

    {
        std::lock_guard<std::mutex> lock(pendingLock_);
        pending_.push_back(&action);
    }
    // Blocks until the dialog's thread has run the action. If the window goes
    // away first, SendMessageA fails or is released when the window is
    // destroyed, and the action never runs.
    SendMessageA(hwnd_, kRunRequest, 0, reinterpret_cast<LPARAM>(&action));
    {
        std::lock_guard<std::mutex> lock(pendingLock_);
        pending_.erase(std::find(pending_.begin(), pending_.end(), &action));
    }
}

bool Win32MainView::IsPending(const Action* action) {
    std::lock_guard<std::mutex> lock(pendingLock_);
    return std::find(pending_.begin(), pending_.end(), action) != pending_.end();
}

void Win32MainView::ShowDeviceVersion(const std::string& text) {
    OnDialogThread([&] { SetDlgItemTextA(hwnd_, IDC_FIRMWARE_VERSION, text.c_str()); });
}

void Win32MainView::ShowStatus(const std::string& text) {
    OnDialogThread([&] { SetDlgItemTextA(hwnd_, IDC_STATUS_TEXT, text.c_str()); });
}

void Win32MainView::EnableButton(ViewButton button, bool enabled) {
    OnDialogThread(
        [&] { EnableWindow(GetDlgItem(hwnd_, ControlOf(button)), enabled ? TRUE : FALSE); });
}

void Win32MainView::OfferAbout(const std::string& text) {
    OnDialogThread([&] {
        HMENU menu = GetSystemMenu(hwnd_, FALSE);
        if (menu == nullptr) return;
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, kAboutMenuCommand, text.c_str());
    });
}

void Win32MainView::ShowAbout() {
    OnDialogThread([this] { RunAboutBox(); });
}

void Win32MainView::RunAboutBox() {
    // Owned by the main dialog itself, not by whichever window is active: the
    // box is then always modal over the dialog, and a second box cannot be
    // opened from the disabled dialog's menu.
    if (gone_.load() || HasEnded()) return;  // the run has ended the dialog
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUTBOX), hwnd_,
                    AboutBoxProc, reinterpret_cast<LPARAM>(this));
}

void Win32MainView::BeginProgress(std::uint32_t total) {
    OnDialogThread([&] {
        SendDlgItemMessageA(hwnd_, IDC_PROGRESS, PBM_SETPOS, 0, 0);
        SendDlgItemMessageA(hwnd_, IDC_PROGRESS, PBM_SETRANGE32, 0, static_cast<LPARAM>(total));
        SendDlgItemMessageA(hwnd_, IDC_PROGRESS, PBM_SETSTEP, 1, 0);
    });
}

void Win32MainView::StepProgress() {
    // The stepping thread runs no message loop: repaint and show explicitly.
    OnDialogThread([&] {
        SendDlgItemMessageA(hwnd_, IDC_PROGRESS, PBM_STEPIT, 0, 0);
        UpdateWindow(hwnd_);
        ShowWindow(hwnd_, SW_SHOW);
    });
}

bool Win32MainView::OpenStrip(std::uint32_t total) {
    strip_.reset();  // one strip at a time
    if (gone_.load()) return false;
    strip_ = Win32ProgressStrip::Open(hwnd_, total);
    return strip_ != nullptr;
}

void Win32MainView::StepStrip() {
    if (strip_) strip_->Step();
}

void Win32MainView::CloseStrip() {
    strip_.reset();
}

void Win32MainView::EndDialog(int endCode) {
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

bool Win32MainView::HasEnded() {
    std::lock_guard<std::mutex> lock(endLock_);
    return ended_;
}

void Win32MainView::EndOnDialogThread() {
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

void Win32MainView::MarkGone() {
    gone_.store(true);
}

bool Win32MainView::PaintIconIfMinimised() {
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

bool Win32MainView::HandleMessage(UINT message, WPARAM, LPARAM lParam, INT_PTR* result) {
    switch (message) {
        case kRunRequest: {
            const auto* action = reinterpret_cast<const Action*>(lParam);
            if (IsPending(action)) (*action)();
            SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, 0);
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
