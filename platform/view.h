// What the program shows and asks, in its own words: notices and questions,
// the main dialog's view, and the About box and progress strip it opens.
// Nothing here is a value of a windowing system; each back end turns these
// calls into its own (platform/win32: message boxes, dialog templates and
// progress-bar messages; platform/console: the panel or the line protocol).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tavrin {

// How a notice looks. Information and Warning carry their icon; Error is a
// start-up failure; SystemModal stays above every other window and has no
// icon (another copy of the program runs).
enum class NoticeKind { Information, Warning, Error, SystemModal };

// Boxes with no owner window. Any thread may call them (the dialog's, the
// upgrade worker, start-up's), before, during or after the main dialog; each
// blocks its thread until the user answers, and the main dialog stays usable
// meanwhile.
class Notices {
  public:
    virtual ~Notices() = default;

    // One OK button. A null caption leaves the platform's default one
    // ("Error" on Windows).
    virtual void ShowNotice(NoticeKind kind, const std::string& text,
                            const std::string* caption) = 0;

    // Yes and No, with the warning icon; true for Yes. An unattended
    // terminal answers No.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
};

// The main dialog's buttons.
enum class ViewButton { Upgrade, Close };

// The main dialog while it is on the screen. Any thread may call these; a
// call from another thread may wait until the dialog's thread has made the
// change, and the dialog's thread never waits for work that calls these.
// Once the dialog is gone every call does nothing.
class MainView {
  public:
    virtual ~MainView() = default;

    // The line that shows the device's version.
    virtual void ShowDeviceVersion(const std::string& text) = 0;
    // The status line.
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void EnableButton(ViewButton button, bool enabled) = 0;

    // Offers the About box under `text` (the window's menu item). Without
    // it the dialog has no way to open the box.
    virtual void OfferAbout(const std::string& text) = 0;
    // The About box, modal over the dialog; returns when the user closes
    // it. Nothing once the dialog has been ended.
    virtual void ShowAbout() = 0;

    // The dialog's own progress bar: back to nothing done of `total` steps,
    // one step done (the dialog is repainted at once: the thread that steps
    // runs no message loop), and the end of the run, which leaves the bar
    // where it got to.
    virtual void BeginProgress(std::uint32_t total) = 0;
    virtual void StepProgress() = 0;
    virtual void EndProgress() = 0;

    // The strip of progress mode, a window of its own owned by the thread
    // that opens it (the upgrade worker), which alone makes these calls.
    // Open makes it hidden, ready for `total` steps, and places it; false
    // when it cannot be made. Step shows it, advances it by one and
    // repaints it. Close takes it down.
    virtual bool OpenStrip(std::uint32_t total) = 0;
    virtual void StepStrip() = 0;
    virtual void CloseStrip() = 0;

    // Ends the dialog with `endCode` and wakes its modal loop: any thread,
    // any time, also before the loop has begun to wait. The first code
    // wins.
    virtual void EndDialog(int endCode) = 0;
};

// What the main dialog's modal loop tells the program that runs it. Every
// call comes on the dialog's thread. A call blocked in a notice may be
// followed by another from inside it: the notice has no owner, so the
// dialog stays usable while it waits.
class MainViewEvents {
  public:
    virtual ~MainViewEvents() = default;

    // The dialog exists, before the loop runs. The program may keep the
    // view and use it from any thread.
    virtual void OnInitDialog(std::shared_ptr<MainView> view) = 0;
    // The Upgrade button.
    virtual void OnOK() = 0;
    // Close, Escape or the close box.
    virtual void OnCancel() = 0;
    // The About item offered by OfferAbout.
    virtual void OnAbout() = 0;
    // True while work that one of the calls above started still runs on a
    // thread of its own. Any thread may ask. A loop that acts for a user who
    // has gone (the terminal's end of input) closes only once this is false.
    virtual bool WorkRunning() const = 0;
};

// Who works the main dialog. Interactive: a person, who reads it and presses
// its buttons. Silent (the silent and progress modes): the run itself, which
// makes the Upgrade request and ends the dialog with its outcome. A window
// shows such a dialog all the same (nothing in it changes); a terminal keeps
// it out of sight, opens no About box for it and never closes it for a user
// who has gone.
enum class DialogPresentation { Interactive, Silent };

class UserInterface : public Notices {
  public:
    // Makes the main dialog, presented as `presentation` says, hands its
    // view to OnInitDialog and runs the modal loop until the dialog is
    // ended; the calling thread becomes the dialog's thread. Returns the end
    // code, or -1 when the dialog cannot be made. An exception out of one of
    // the events ends the dialog and is thrown again from here.
    virtual int RunMainDialog(MainViewEvents& events, DialogPresentation presentation) = 0;
};

}  // namespace tavrin
