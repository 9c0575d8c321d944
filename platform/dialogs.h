// User-interface seam: message boxes, screen metrics, the modal main dialog,
// the About box and the modeless progress strip. Values are Win32's.
// Implementations: platform/console (console_desktop, console_dialog_host),
// which programs/dialogs_bridge turns into a UserInterface.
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

    // A message box with no owner window: `style` picks the buttons and the
    // icon, a null caption leaves the platform's default ("Error"). Any thread
    // may call it (the dialog's, the upgrade worker, start-up's); it blocks
    // that thread until the user answers, and the dialog's window stays
    // usable meanwhile (the box has no owner). Returns the button (kIdOk,
    // kIdYes, kIdNo). (Win32: MessageBoxA(NULL, ...).)
    virtual int MessageBox(const std::string& text, const std::string* caption,
                           unsigned style) = 0;

    // A screen metric (kSmCxScreen, kSmCyScreen) in pixels. Any thread; does
    // not block. (Win32: GetSystemMetrics.)
    virtual int SystemMetric(int index) = 0;
};

// A dialog window that exists on the screen, shared (shared_ptr) by the
// platform and the handler. Any thread may call these; the platform carries
// each call to the window's own thread, and a call from another thread may
// wait until that thread has handled it: the window's thread never waits for
// work that calls these. Once the window is gone every call does nothing and
// returns 0.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;

    // Sets a control's text (the dialog's own title for its id). (Win32:
    // SetDlgItemTextA / SetWindowTextA.)
    virtual void SetControlText(int controlId, const std::string& text) = 0;

    // Enables or disables a control. (Win32: EnableWindow.)
    virtual void EnableControl(int controlId, bool enable) = 0;

    // One message to a control (the progress-bar messages); returns the
    // control's answer. (Win32: SendMessageA.)
    virtual std::intptr_t SendControlMessage(int controlId, unsigned message, std::uintptr_t wParam,
                                             std::intptr_t lParam) = 0;

    // Repaints the dialog now and shows it: the upgrade worker runs no
    // message loop. (Win32: UpdateWindow, then ShowWindow(SW_SHOW).)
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

// What a modal dialog of the core offers the platform's modal loop. Every
// call comes on the dialog's thread. A handler blocked in a message box may
// be called again from inside it: the box has no owner, so the window stays
// usable while it waits.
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
// created it (the upgrade worker), which alone calls these. That thread runs
// no message loop, so it shows and repaints the window by explicit calls;
// none of them waits for another thread. (Win32 calls as noted.)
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
    // modal loop until the dialog is ended and destroys the window. The
    // calling thread becomes the dialog's thread and is blocked until then.
    // Returns the end code, or -1 when the window cannot be created.
    virtual int RunModal(int templateId, DialogHandler& handler) = 0;

    // The About box (template 100), modal, on the dialog's thread; returns
    // when its OK ends it.
    virtual void RunAboutBox() = 0;

    // Creates the progress strip (template 135) with `parent` as its parent,
    // visible as the template makes it, owned by the calling thread (the
    // upgrade worker) and by the caller. Null when it cannot be created.
    // `parent` outlives the strip.
    virtual std::unique_ptr<StripWindow> CreateStrip(DialogWindow& parent) = 0;
};

}  // namespace tavrin
