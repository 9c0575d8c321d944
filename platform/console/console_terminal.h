// The terminal the console program runs in: the lines it prints and the
// words the user types, one per line; or, with a screen attached, the
// picture a panel draws and the keys the user presses. The main dialog, the message boxes and
// the progress strip share it, and its one lock, so that what they print
// never interleaves and every waiting thread sees every change.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/console/screen_picture.h"
#include "platform/shown_text.h"  // TerminalSafe: what this terminal prints

namespace tavrin {

// What the user can ask of the dialog. Interrupt is Ctrl-C on a panel: a
// close request that reaches the handler even while Close is disabled, as
// Escape and the close box do on the screen.
enum class ConsoleCommand { Upgrade, Close, About, Interrupt };

// Keys a panel hands on besides letters.
constexpr char kKeyEnter = '\n';
constexpr char kKeyEscape = '\x1b';

// Commands, and answers, typed ahead and kept until they are taken. A person
// types a few at most.
constexpr std::size_t kMaxTypedAhead = 16;

class ConsoleTerminal {
  public:
    using Lock = std::unique_lock<std::mutex>;

    // `redrawInPlace`: the output is a terminal, where a line can be redrawn
    // with a carriage return; on a pipe every redraw is a line of its own.
    ConsoleTerminal(std::ostream& out, bool redrawInPlace);
    ConsoleTerminal(const ConsoleTerminal&) = delete;
    ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

    Lock Acquire() { return Lock(mutex_); }

    // --- The panel. Once a screen is attached, nothing is printed: Print
    // keeps only the "input" remarks, as the picture's note, and the screen
    // draws the picture after every change. Attach before any output (the
    // user interface attaches the screen it is handed); null detaches.

    void AttachScreen(ConsoleScreen* screen);
    // The screen cannot draw after all: from here on everything is printed
    // as lines, and what the screen would have shown (the main dialog
    // through its printer, every open box, the note) is printed at once, so
    // the run can be read and answered. Takes the lock.
    void DetachScreen();
    // What prints the main dialog whole as lines; set while it is shown,
    // cleared before it goes.
    void SetDialogPrinter(const Lock& lock, std::function<void(const Lock&)> printer);
    bool DrawsScreen(const Lock& /*lock*/) const { return screen_ != nullptr; }
    ScreenPicture& Picture(const Lock& /*lock*/) { return picture_; }
    // The picture has changed: the screen draws it anew.
    void Repaint(const Lock& lock);
    // A copy of the picture, taken under the lock.
    ScreenPicture Snapshot();

    // --- Output; the caller holds the lock.

    // Prints `text` under `tag`: "[tag] text", each further line of a
    // multi-line text on a line of its own with the same tag.
    void Print(const Lock& lock, const std::string& tag, const std::string& text);

    // Replaces the line last drawn with RedrawLine, or starts one.
    void RedrawLine(const Lock& lock, const std::string& line);

    // Ends the redrawn line, so that later output starts on a line of its own.
    void FinishRedrawnLine(const Lock& lock);

    // --- Input, from the reader thread (or a test). Each takes the lock.

    // One line as typed. Blanks around the word and its case do not count.
    // A command is queued for the dialog; an answer word for the message
    // boxes, oldest box first, also when it is typed ahead of its box. An
    // empty line answers a box that is open with its default button and is
    // ignored otherwise; any other word is reported and dropped. Each queue
    // holds at most kMaxTypedAhead lines: a line that finds its queue full
    // is dropped, with a note the first time, so that input nobody reads
    // (`yes | tavrin-upgrade`) cannot fill the memory.
    void AddInputLine(const std::string& line);

    // A remark about the input itself (an over-long line), printed under
    // "input".
    void AddInputNote(const std::string& note);

    // No more lines will come.
    void EndInput();

    // One key pressed on a panel: a letter (lower case), kKeyEnter or
    // kKeyEscape. With a message box open the keys answer it: Enter gives
    // its default button, a button's first letter that button, Escape OK in
    // a box that has only OK. Otherwise U, C (or Escape) and A press
    // Upgrade, Close and About. Other keys do nothing.
    void AddKey(char key);

    // Ctrl-C: queues Interrupt for the dialog and returns true while a
    // dialog's modal loop runs; false otherwise (nothing to ask).
    bool Interrupt();

    // --- For the dialog's modal loop; the caller holds the lock.

    std::optional<ConsoleCommand> TakeCommand(const Lock& lock);

    // Every line has been read and handled, and no message box is open.
    bool InputDrained(const Lock& lock) const;

    // Whether a dialog's modal loop is running, for Interrupt.
    void SetDialogRunning(const Lock& lock, bool running);

    // --- For message boxes; the caller holds the lock, which is released
    // while waiting.

    // Waits until it is this box's turn and an answer for a box of `kind`
    // has been typed, and returns its button. An empty line gives the
    // default button, as Enter does. At the end of input a Yes/No box
    // answers No and an OK box OK: an unattended run never says Yes to a
    // question. Its prompt and the answer are printed under `tag`; a panel
    // shows the box as `caption` over `lines` while it waits.
    BoxButton AwaitAnswer(Lock& lock, BoxKind kind, const std::string& tag,
                          const std::string& caption = std::string(),
                          const std::vector<std::string>& lines = {});

    // --- Waiting for and announcing changes.

    void Wait(Lock& lock) { changed_.wait(lock); }
    void WaitFor(Lock& lock, std::chrono::milliseconds timeout) {
        changed_.wait_for(lock, timeout);
    }
    void NotifyChanged() { changed_.notify_all(); }

  private:
    void WriteLine(const std::string& line);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::ostream& out_;
    const bool redrawInPlace_;
    std::size_t redrawnWidth_ = 0;  // width of the line being redrawn; 0 for none

    std::deque<ConsoleCommand> commands_;
    std::deque<std::string> answers_;
    bool droppingTypedAhead_ = false;  // a full queue has dropped lines since the last was kept
    bool inputEnded_ = false;
    bool dialogRunning_ = false;

    ConsoleScreen* screen_ = nullptr;
    ScreenPicture picture_;
    std::function<void(const Lock&)> dialogPrinter_;

    // Open message boxes take their answers in the order they were opened.
    std::uint64_t nextBoxTicket_ = 0;
    std::deque<std::uint64_t> openBoxes_;
};

}  // namespace tavrin
