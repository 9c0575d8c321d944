// User-interface seam: message boxes, screen metrics, the modal main dialog,
// the About box and the modeless progress strip. Values are Win32's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tavrin {

// Message-box styles and answers.
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbYesNo = 0x4;
constexpr unsigned kMbIconExclamation = 0x30;
constexpr unsigned kMbIconInformation = 0x40;
constexpr unsigned kMbSystemModal = 0x1000;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// Progress-bar messages.
constexpr unsigned kPbmSetRange = 1025;
constexpr unsigned kPbmSetPos = 1026;
constexpr unsigned kPbmSetStep = 1028;
constexpr unsigned kPbmStepIt = 1029;
constexpr unsigned kPbmSetRange32 = 1030;

// GetSystemMetrics indices.
constexpr int kSmCxScreen = 0;
constexpr int kSmCyScreen = 1;

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // MessageBoxA with no owner window. A null caption leaves the platform's
    // default ("Error"). Blocks the calling thread, whichever it is, until the
    // user answers; returns the button (kIdOk, kIdYes, kIdNo).
    virtual int MessageBox(const std::string& text, const std::string* caption,
                           unsigned style) = 0;

    // GetSystemMetrics.
    virtual int SystemMetric(int index) = 0;
};

// A dialog window that exists on the screen. Any thread may call these; the
// platform carries each call to the window's own thread. Once the window is
// gone every call does nothing and returns 0.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;

    // SetDlgItemTextA / SetWindowTextA on a control.
    virtual void SetControlText(int controlId, const std::string& text) = 0;

    // EnableWindow on a control.
    virtual void EnableControl(int controlId, bool enable) = 0;

    // SendMessageA to a control (the progress-bar messages).
    virtual std::intptr_t SendControlMessage(int controlId, unsigned message, std::uintptr_t wParam,
                                             std::intptr_t lParam) = 0;

    // UpdateWindow, then ShowWindow(SW_SHOW), on the dialog.
    virtual void UpdateAndShow() = 0;

    // EndDialog: records the end code and wakes the modal loop. Works from any
    // thread and at any time, also before the modal loop has begun to wait.
    // The first end code recorded is the one the modal loop returns.
    virtual void EndDialog(int endCode) = 0;

    // GetSystemMenu (the window's own) + AppendMenuA: a separator, then a
    // string item with `command` and `text`. Nothing when the window has no
    // system menu.
    virtual void AppendSystemMenuItem(unsigned /*command*/, const std::string& /*text*/) {}

    // LoadIconA(`iconId`) from the executable; WM_SETICON with ICON_BIG, then
    // ICON_SMALL. The window then also draws that icon, centred in its client
    // area, while minimised, and answers WM_QUERYDRAGICON with it.
    virtual void SetIcon(int /*iconId*/) {}
};

// What a modal dialog of the core offers the platform's modal loop.
class DialogHandler {
public:
    virtual ~DialogHandler() = default;

    // The window exists; called on the dialog's thread before the loop runs.
    // The handler may keep the window and use it from any thread.
    virtual bool OnInitDialog(std::shared_ptr<DialogWindow> window) = 0;

    // The default button (control 1) was pressed.
    virtual void OnOK() = 0;

    // Close button, Escape or the close box.
    virtual void OnCancel() = 0;

    // A system-menu command (the About item is command 16).
    virtual void OnSysCommand(unsigned command) = 0;

    // True while work that one of the calls above started is still running
    // on a thread of its own. Any thread may ask. A modal loop that acts for
    // a user who is gone (the console's end of input) closes the dialog only
    // once this is false.
    virtual bool WorkRunning() const = 0;
};

// The progress strip: a modeless dialog window owned by the thread that
// created it. That thread runs no message loop, so it shows and repaints the
// window by explicit calls.
class StripWindow {
public:
    virtual ~StripWindow() = default;  // destroys the window if still there

    virtual void Show(bool visible) = 0;  // ShowWindow SW_SHOW / SW_HIDE
    virtual std::intptr_t SendProgressMessage(unsigned message, std::uintptr_t wParam,
                                              std::intptr_t lParam) = 0;
    virtual Rect WindowRect() = 0;  // GetWindowRect, screen coordinates
    // SetWindowPos(strip, parent, x, y, 0, 0, SWP_NOSIZE).
    virtual void MoveBehindParent(int x, int y) = 0;
    virtual void Update() = 0;   // UpdateWindow
    virtual void Destroy() = 0;  // DestroyWindow
};

class DialogHost {
public:
    virtual ~DialogHost() = default;

    // Creates dialog `templateId`, calls the handler's OnInitDialog, runs the
    // modal loop until the dialog is ended and destroys the window. Returns
    // the end code, or -1 when the window cannot be created.
    virtual int RunModal(int templateId, DialogHandler& handler) = 0;

    // The About box (template 100), modal; returns when its OK ends it.
    virtual void RunAboutBox() = 0;

    // Creates the progress strip (template 135) with `parent` as its parent,
    // visible as the template makes it. Null when it cannot be created.
    virtual std::unique_ptr<StripWindow> CreateStrip(DialogWindow& parent) = 0;
};

}  // namespace tavrin
