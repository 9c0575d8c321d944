// The panel on a terminal, drawn through ncurses: the console's picture
// (main dialog, message boxes, progress strip, note) redrawn in place after
// every change, keys read without Enter, and the terminal given back as it
// was however the program ends. One thread of its own does all of it, as
// ncurses serves one thread; the rest of the program only changes the
// picture and wakes it.
//
// Signals: Ctrl-C (SIGINT) is a close request while a dialog runs and ends
// the program otherwise; SIGTERM and SIGHUP give the terminal back and end
// the program by the same signal; a changed window size redraws; Ctrl-Z is
// ignored while the panel owns the terminal, and after a stop (`kill -STOP`)
// the continue puts the terminal back in the panel's mode and redraws. A crash gives the terminal back
// before the program dies. A signal the program was started ignoring (an
// installer's `trap '' HUP`) stays ignored: the panel answers only the ones
// that would otherwise reach the program.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "platform/console/console_terminal.h"
#include "platform/console/input_reader.h"
#include "platform/console/screen_picture.h"

struct screen;

namespace tavrin {

class PanelScreen : public ConsoleScreen {
  public:
    // Standard output is a terminal of a known type that can place the cursor.
    static bool Usable();

    // Blocks the signals the panel answers in the calling thread and every
    // thread it starts later. Call it before the program starts any thread
    // or changes a signal's disposition: it notes which were ignored.
    static void BlockSignals();

    // Starts the panel's thread, which draws `terminal`'s picture once the
    // panel is attached to it (handed to the terminal's user interface).
    // Nothing is drawn, and the terminal left alone, until the picture holds
    // something.
    // `readKeys`: standard input is the terminal too, and is read key by key.
    // A panel that cannot be made (no descriptor left, a screen ncurses
    // cannot set up) starts nothing and says why in Problem(). One that
    // cannot draw when the time comes all the same says so on standard
    // error and hands the terminal to the lines (reading standard input as
    // lines when it was to read keys).
    PanelScreen(ConsoleTerminal& terminal, bool readKeys);
    // Gives the terminal back as it was and lets the blocked signals through
    // again. The panel must be detached by then (the interface it was
    // handed to is gone).
    ~PanelScreen() override;

    // Why the panel could not be made, or empty when it runs. The caller
    // then destroys it and uses the lines.
    const std::string& Problem() const { return problem_; }
    PanelScreen(const PanelScreen&) = delete;
    PanelScreen& operator=(const PanelScreen&) = delete;

    void Repaint() override;

  private:
    void Run();
    void Start();
    void FallBackToLines();
    void Finish();
    void Draw();
    void ReadKeys();
    void HandleSignal(int signal);
    [[noreturn]] void EndBySignal(int signal);

    ConsoleTerminal& terminal_;
    const bool readKeys_;
    std::string problem_;
    bool inputOpen_ = true;
    int wake_[2] = {-1, -1};
    int signals_ = -1;
    // Kept free for ncurses, which opens the terminal's description when
    // the first picture comes: by then the run may have used every other
    // descriptor.
    int reserve_ = -1;
    std::atomic<bool> stopping_{false};
    ::screen* screen_ = nullptr;  // null until the first picture
    bool fellBack_ = false;       // the lines have the terminal
    std::optional<InputReader> lineInput_;
    std::thread thread_;
};

}  // namespace tavrin
