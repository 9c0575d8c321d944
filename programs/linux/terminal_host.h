// What tavrin-upgrade puts around the emulated run that TavrinUpgradeEmu.exe
// makes too (programs/emulated_run.h): the host on the terminal, as
// WindowsHost is the Windows programs' host, and what only a terminal needs
// besides: the mode it can show, the panel's signals, and the run's words on
// standard error.
#pragma once

#include <memory>

#include "platform/console/console_mode.h"
#include "platform/console/console_terminal.h"
#include "platform/console/console_user_interface.h"
#include "platform/console/curses/panel_screen.h"
#include "platform/console/input_reader.h"
#include "platform/platform.h"
#include "platform/posix/embedded_resources.h"
#include "platform/posix/posix_log_file_system.h"
#include "platform/posix/posix_process_host.h"
#include "programs/emulated_run.h"

namespace tavrin {

// What the program calls itself on standard error.
constexpr const char* kProgramName = "tavrin-upgrade";

// The mode chosen, as this terminal can show it: a terminal ncurses does not
// know (or one that cannot place the cursor) gets the lines. For a panel,
// what must come before any thread starts: the signals it answers are
// blocked, and the terminal's character set is taken for ncurses.
ConsoleModeChoice PrepareTerminal(const ConsoleModeChoice& chosen);

// Why the run does not start, a note beside it (the replayed recording's
// cut) and the replay's difference, on standard error, each made safe for
// the terminal.
EmulatedRunMessages StandardErrorMessages();

// The program's host on the terminal: the lines or the panel, handed to the
// terminal's user interface; the reader of standard input; the POSIX log
// files, process and resources. A panel that cannot be made is said once on
// standard error and the lines are used.
class TerminalHost {
  public:
    // `mode`: as PrepareTerminal gave it.
    explicit TerminalHost(const ConsoleModeChoice& mode);
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    HostSide Side() { return HostSide{logFiles_, process_, resources_, ui_}; }

  private:
    // Taken down in reverse: the reader stops, the interface lets the panel
    // go, and the panel gives the terminal back, before the exit status is
    // known and anything more is written to the terminal.
    ConsoleTerminal terminal_;
    std::unique_ptr<PanelScreen> panel_;  // null: the lines
    ConsoleUserInterface ui_;
    std::unique_ptr<InputReader> input_;  // null: the panel reads keys itself
    PosixLogFileSystem logFiles_;
    PosixProcessHost process_;
    EmbeddedResources resources_;
};

}  // namespace tavrin
