// The progress strip: a modeless dialog owned by the thread that made it.
// Every call must come from that thread, which runs no message loop, so the
// window changes only through these calls; Step also answers the messages
// waiting for that thread, so that windows of other threads that send to the
// strip are kept waiting for one step at most.
#pragma once

#include "platform/win32/windows_include.h"

#include <cstdint>
#include <memory>

namespace tavrin {

class Win32ProgressStrip {
  public:
    // CreateDialogParamA(template 135, parent) on the calling thread, then
    // hidden (the template makes it visible; it shows at the first step),
    // set for `total` steps and placed near the bottom of the screen,
    // behind `parent`. Null when the window cannot be made.
    static std::unique_ptr<Win32ProgressStrip> Open(HWND parent, std::uint32_t total);

    // DestroyWindow.
    ~Win32ProgressStrip();
    Win32ProgressStrip(const Win32ProgressStrip&) = delete;
    Win32ProgressStrip& operator=(const Win32ProgressStrip&) = delete;

    // Shows the strip, advances its bar by one and repaints it.
    void Step();

    HWND Handle() const { return hwnd_; }

  private:
    explicit Win32ProgressStrip(HWND hwnd) : hwnd_(hwnd) {}

    LRESULT SendToBar(UINT message, WPARAM wParam, LPARAM lParam);

    // Handles every message waiting for the calling thread, sent or posted.
    static void HandlePendingMessages();

    const HWND hwnd_;
};

}  // namespace tavrin
