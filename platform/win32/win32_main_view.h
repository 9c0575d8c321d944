// The main dialog's view on Win32. Calls from the dialog's own thread act at
// once; calls from any other thread are carried to the dialog's thread with
// SendMessageA, so the controls are only ever touched by their owner. The
// progress strip is the exception: the worker that opens it owns it.
#pragma once

#include "platform/win32/windows_include.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/view.h"
#include "platform/win32/win32_progress_strip.h"

namespace tavrin {

// The system-menu command of the About item.
constexpr unsigned kAboutMenuCommand = 16;

class Win32MainView final : public MainView {
  public:
    // Made by the dialog procedure, on the dialog's thread, while handling
    // WM_INITDIALOG. Gives the dialog the program's icon (IDI_APP_ICON).
    explicit Win32MainView(HWND hwnd);
    ~Win32MainView() override;

    // SetDlgItemTextA of IDC_FIRMWARE_VERSION and IDC_STATUS_TEXT.
    void ShowDeviceVersion(const std::string& text) override;
    void ShowStatus(const std::string& text) override;
    // EnableWindow of IDC_UPGRADE or IDC_CLOSE.
    void EnableButton(ViewButton button, bool enabled) override;

    // GetSystemMenu + AppendMenuA: a separator, then kAboutMenuCommand with
    // `text`. Nothing when the window has no system menu.
    void OfferAbout(const std::string& text) override;
    // Template 100 on the dialog's thread, owned by this dialog and centred
    // over it; OK, Escape or the close box end it, and so does the end of
    // this dialog. Not opened once the dialog has been ended.
    void ShowAbout() override;

    // To IDC_PROGRESS: PBM_SETPOS 0, PBM_SETRANGE32 0..total, PBM_SETSTEP 1.
    void BeginProgress(std::uint32_t total) override;
    // PBM_STEPIT, then UpdateWindow and ShowWindow(SW_SHOW) of the dialog.
    void StepProgress() override;
    void EndProgress() override {}

    // Win32ProgressStrip with this dialog as parent; false once the dialog
    // is gone or when the window cannot be made. One strip at a time.
    bool OpenStrip(std::uint32_t total) override;
    void StepStrip() override;
    void CloseStrip() override;

    void EndDialog(int endCode) override;

    HWND Handle() const { return hwnd_; }
    bool IsGone() const { return gone_.load(); }
    // An end code has been recorded: the dialog is ending or has ended.
    bool HasEnded();

    // For the dialog procedure, on the dialog's thread. Answers the private
    // messages, WM_PAINT while minimised and WM_QUERYDRAGICON; false when the
    // message is not one of those and needs the default handling.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result);

    // The window is being destroyed: every later call does nothing.
    void MarkGone();

    // The About box that the dialog's thread runs over this dialog, or null
    // once it has gone. Ending the dialog ends that box first: the box's own
    // loop would otherwise keep the modal loop of the dialog, and with it the
    // end of a silent run, waiting for a person. Dialog's thread only.
    void SetModalBox(HWND box) { modalBox_ = box; }

  private:
    using Action = std::function<void()>;

    void OnDialogThread(const Action& action);
    bool IsOnDialogThread() const;
    bool IsPending(const Action* action);
    void EndOnDialogThread();
    bool PaintIconIfMinimised();
    void RunAboutBox();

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

    std::unique_ptr<Win32ProgressStrip> strip_;  // the worker's
};

}  // namespace tavrin
