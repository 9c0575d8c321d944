// The progress strip: a modeless dialog owned by the thread that made it.
// Every call must come from that thread, which runs no message loop, so the
// window changes only through these calls; Update also answers the messages
// waiting for that thread, so that windows of other threads that send to the
// strip are kept waiting for one step at most.
#pragma once

#include "platform/win32/windows_include.h"

#include <memory>

#include "platform/dialogs.h"

namespace tavrin {

class Win32StripWindow final : public StripWindow {
  public:
    // CreateDialogParamA(template, parent). Null when the window cannot be made.
    static std::unique_ptr<Win32StripWindow> Create(int templateId, HWND parent);

    ~Win32StripWindow() override;

    void Show(bool visible) override;
    std::intptr_t SendProgressMessage(unsigned message, std::uintptr_t wParam,
                                      std::intptr_t lParam) override;
    Rect WindowRect() override;
    void MoveBehindParent(int x, int y) override;
    void Update() override;
    void Destroy() override;

    HWND Handle() const { return hwnd_; }  // null once destroyed

  private:
    Win32StripWindow(HWND hwnd, HWND parent) : hwnd_(hwnd), parent_(parent) {}

    // Handles every message waiting for the calling thread, sent or posted.
    static void HandlePendingMessages();

    HWND hwnd_;
    const HWND parent_;
};

}  // namespace tavrin
