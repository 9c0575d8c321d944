// A live Win32 dialog as the core sees it. Calls from the dialog's own thread
// act at once; calls from any other thread are carried to the dialog's thread
// with SendMessageA, so the controls are only ever touched by their owner.
#pragma once

#include "platform/win32/windows_include.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/win32/win32_window_layout.h"

namespace tavrin {

class Win32DialogWindow final : public DialogWindow {
  public:
    // Made by the dialog procedure, on the dialog's thread, while handling
    // WM_INITDIALOG.
    explicit Win32DialogWindow(HWND hwnd);
    ~Win32DialogWindow() override;

    void SetControlText(int controlId, const std::string& text) override;
    void EnableControl(int controlId, bool enable) override;
    std::intptr_t SendControlMessage(int controlId, unsigned message, std::uintptr_t wParam,
                                     std::intptr_t lParam) override;
    void UpdateAndShow() override;
    void EndDialog(int endCode) override;
    void AppendSystemMenuItem(unsigned command, const std::string& text) override;
    void SetIcon(int iconId) override;

    HWND Handle() const { return hwnd_; }
    bool IsGone() const { return gone_.load(); }
    // An end code has been recorded: the dialog is ending or has ended.
    bool HasEnded();

    // A modal box that the dialog's thread runs over this dialog (the About
    // box), or null once it has gone. Ending the dialog ends that box first:
    // the box's own loop would otherwise keep the modal loop of the dialog,
    // and with it the end of a silent run, waiting for a person. Dialog's
    // thread only.
    void SetModalBox(HWND box) { modalBox_ = box; }

    // For the dialog procedure, on the dialog's thread. Answers the private
    // messages, WM_PAINT while minimised and WM_QUERYDRAGICON; false when the
    // message is not one of those and needs the default handling.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result);

    // The window is being destroyed: every later call does nothing.
    void MarkGone();

  private:
    using Action = std::function<std::intptr_t()>;

    std::intptr_t OnDialogThread(const Action& action);
    bool IsOnDialogThread() const;
    bool IsPending(const Action* action);
    void EndOnDialogThread();
    bool PaintIconIfMinimised();

    const HWND hwnd_;
    const DWORD threadId_;
    std::atomic<bool> gone_{false};

    std::mutex endLock_;
    bool ended_ = false;  // the first end code wins
    int endCode_ = 0;

    // Requests other threads have sent and are waiting on. The message that
    // carries one is acted on only if it is listed, so a stray message with
    // the same number is ignored.
    std::mutex pendingLock_;
    std::vector<const Action*> pending_;

    HICON icon_ = nullptr;     // dialog's thread only
    HWND modalBox_ = nullptr;  // dialog's thread only
};

}  // namespace tavrin
