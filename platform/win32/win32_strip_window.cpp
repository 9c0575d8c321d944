#include "platform/win32/win32_strip_window.h"

#include "res/resource_ids.h"

namespace tavrin {
namespace {

// The strip handles nothing itself. No initial focus: the progress bar takes
// no input.
INT_PTR CALLBACK StripProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

}  // namespace

std::unique_ptr<Win32StripWindow> Win32StripWindow::Create(int templateId, HWND parent) {
    HWND hwnd = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), parent,
                                   StripProc, 0);
    if (hwnd == nullptr) return nullptr;
    return std::unique_ptr<Win32StripWindow>(new Win32StripWindow(hwnd, parent));
}

Win32StripWindow::~Win32StripWindow() {
    Destroy();
}

void Win32StripWindow::Show(bool visible) {
    if (hwnd_ != nullptr) ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE);
}

std::intptr_t Win32StripWindow::SendProgressMessage(unsigned message, std::uintptr_t wParam,
                                                    std::intptr_t lParam) {
    if (hwnd_ == nullptr) return 0;
    return SendDlgItemMessageA(hwnd_, IDC_PROGRESS, message, static_cast<WPARAM>(wParam),
                               static_cast<LPARAM>(lParam));
}

Rect Win32StripWindow::WindowRect() {
    Rect rect;
    RECT r;
    if (hwnd_ != nullptr && GetWindowRect(hwnd_, &r)) {
        rect.left = r.left;
        rect.top = r.top;
        rect.right = r.right;
        rect.bottom = r.bottom;
    }
    return rect;
}

void Win32StripWindow::MoveBehindParent(int x, int y) {
    if (hwnd_ != nullptr) SetWindowPos(hwnd_, parent_, x, y, 0, 0, SWP_NOSIZE);
}

void Win32StripWindow::Update() {
    if (hwnd_ == nullptr) return;
    UpdateWindow(hwnd_);
    HandlePendingMessages();
}

void Win32StripWindow::HandlePendingMessages() {
    // The main dialog owns the strip: minimising, activating or ending it
    // sends messages to the strip and waits for the answer. The worker has no
    // loop of its own, so it answers here, once per step; PeekMessageA also
    // delivers the messages other threads have sent.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Not ours to take: leave it for whichever loop asked to quit.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void Win32StripWindow::Destroy() {
    if (hwnd_ == nullptr) return;
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
}

}  // namespace tavrin
