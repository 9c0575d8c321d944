#include "platform/win32/win32_progress_strip.h"

// clang-format off
#include "platform/win32/windows_include.h"  // windows.h, which commctrl.h needs first
#include <commctrl.h>
// clang-format on

#include "platform/win32/win32_strip_placement.h"
#include "res/resource_ids.h"

namespace tavrin {
namespace {

// The strip handles nothing itself. No initial focus: the progress bar takes
// no input.
INT_PTR CALLBACK StripProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

}  // namespace

std::unique_ptr<Win32ProgressStrip> Win32ProgressStrip::Open(HWND parent, std::uint32_t total) {
    HWND hwnd = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS_STRIP),
                                   parent, StripProc, 0);
    if (hwnd == nullptr) return nullptr;
    std::unique_ptr<Win32ProgressStrip> strip(new Win32ProgressStrip(hwnd));

    ShowWindow(hwnd, SW_HIDE);
    strip->SendToBar(PBM_SETPOS, 0, 0);
    strip->SendToBar(PBM_SETRANGE32, 0, static_cast<LPARAM>(total));
    strip->SendToBar(PBM_SETSTEP, 1, 0);

    StripRect created;
    RECT r;
    if (GetWindowRect(hwnd, &r)) created = StripRect{r.left, r.top, r.right, r.bottom};
    const StripPoint at =
        PlaceStrip(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), created);
    SetWindowPos(hwnd, parent, at.x, at.y, 0, 0, SWP_NOSIZE);
    return strip;
}

Win32ProgressStrip::~Win32ProgressStrip() {
    DestroyWindow(hwnd_);
}

LRESULT Win32ProgressStrip::SendToBar(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessageA(hwnd_, IDC_PROGRESS, message, wParam, lParam);
}

void Win32ProgressStrip::Step() {
    // The worker runs no message loop: show and repaint explicitly.
    ShowWindow(hwnd_, SW_SHOW);
    SendToBar(PBM_STEPIT, 0, 0);
    UpdateWindow(hwnd_);
    HandlePendingMessages();
}

void Win32ProgressStrip::HandlePendingMessages() {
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

}  // namespace tavrin
