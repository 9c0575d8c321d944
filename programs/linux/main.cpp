// tavrin-upgrade: the whole program in a terminal, against the emulated
// Tavrin that the TAVRIN_EMU variable describes. On a terminal the main
// dialog, its message boxes and the progress strip are a panel drawn in place
// and the buttons are keys; otherwise (or with TAVRIN_CONSOLE=lines) they are
// lines on standard output and the buttons are words on standard input.
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/diagnostic_log.h"
#include "platform/console/console_mode.h"
#include "platform/console/console_terminal.h"
#include "platform/console/console_user_interface.h"
#include "platform/console/curses/panel_screen.h"
#include "platform/console/exit_status.h"
#include "platform/console/input_reader.h"
#include "platform/platform.h"
#include "platform/posix/embedded_resources.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_log_file_system.h"
#include "platform/posix/posix_process_host.h"
#include "platform/posix/standard_streams.h"
#include "platform/shown_text.h"
#include "programs/emulated_run.h"
#include "programs/linux/presented_dialog.h"
#include "programs/program_run.h"

namespace {

constexpr const char* kProgramName = "tavrin-upgrade";

// 71 (EX_OSERR): the process has no usable standard descriptors.
constexpr int kCannotStartStatus = 71;

// The executable's file name without its extension, as Windows names an
// application without a title of its own.
std::string ApplicationName() {
    char path[4096];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0) return kProgramName;
    std::string name(path, static_cast<std::size_t>(size));
    name = name.substr(name.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name.empty() ? kProgramName : name;
}

// The run on the terminal: the lines or the panel, the reader of standard
// input, the program's host; all of it is given back before the exit status
// is known.
int RunOnTerminal(tavrin::EmulatedRun& emulated, const tavrin::ConsoleModeChoice& mode) {
    using namespace tavrin;
    ConsoleTerminal terminal(std::cout, isatty(STDOUT_FILENO) == 1);
    ConsoleUserInterface ui(terminal);
    std::optional<PanelScreen> screen;
    if (mode.presentation == ConsolePresentation::Panel) screen.emplace(terminal, mode.keys);
    if (screen && !screen->Problem().empty()) {
        // The lines instead, said once, before anything is drawn.
        std::cerr << kProgramName << ": " << TerminalSafe(screen->Problem())
                  << "; the line protocol is used\n";
        screen.reset();
    }
    // A panel that reads keys reads standard input itself.
    std::optional<InputReader> input;
    if (!screen || !mode.keys) input.emplace(terminal, STDIN_FILENO);

    PosixLogFileSystem logFiles;
    PosixProcessHost process;
    EmbeddedResources resources(ApplicationName());
    const std::int32_t exitCode = emulated.Run(
        HostSide{logFiles, process, resources, ui},
        [&](Platform& platform, DiagnosticLog& log) -> std::unique_ptr<MainDialog> {
            return std::make_unique<PresentedDialog>(MakeFlashDialog(platform, log), ui);
        });
    // The terminal is given back before anything more is written to it.
    input.reset();
    screen.reset();
    return ExitStatusFromCode(exitCode);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavrin;

    // Before any descriptor is opened: a closed standard stream would hand
    // its number to the input reader's pipe or to the trace file.
    if (!AttachClosedStandardStreams()) return kCannotStartStatus;

    // A reader that goes away (`| head`) must not kill the program in the
    // middle of writing the device's firmware; its lines are simply lost.
    signal(SIGPIPE, SIG_IGN);
    // Nor must a file-size limit (`ulimit -f`) that the log or a recording
    // reaches: the write fails, is reported once, and the run goes on.
    signal(SIGXFSZ, SIG_IGN);

    ConsoleModeChoice mode = ChooseConsoleMode(
        std::getenv("TAVRIN_CONSOLE"), isatty(STDOUT_FILENO) == 1, isatty(STDIN_FILENO) == 1);
    if (!mode.error.empty()) {
        std::cerr << kProgramName << ": " << mode.error << '\n';
        return kBadScenarioStatus;
    }
    // A terminal ncurses does not know (or one that cannot place the
    // cursor) gets the lines.
    if (mode.presentation == ConsolePresentation::Panel && !PanelScreen::Usable())
        mode = ConsoleModeChoice{};
    if (mode.presentation == ConsolePresentation::Panel) {
        // Before any thread starts: the panel's thread alone takes these.
        PanelScreen::BlockSignals();
        std::setlocale(LC_CTYPE, "");  // the terminal's character set for ncurses
    }

    // The emulated world first: a wrong scenario ends the run before
    // anything else, log file included.
    PosixClock realClock;
    const char* const scenario = std::getenv("TAVRIN_EMU");
    const char* const recordPath = std::getenv("TAVRIN_RECORD");
    EmulatedRun emulated(EmulatedRunRequest{scenario != nullptr ? scenario : "",
                                            recordPath != nullptr ? recordPath : "",
                                            std::vector<std::string>(argv + 1, argv + argc)},
                         realClock);
    if (const std::optional<std::string>& refusal = emulated.Refusal()) {
        std::cerr << kProgramName << ": " << TerminalSafe(*refusal) << '\n';
        return kBadScenarioStatus;
    }
    if (const std::string note = emulated.Note(); !note.empty())
        std::cerr << kProgramName << ": " << TerminalSafeLines(note) << '\n';

    const int status = RunOnTerminal(emulated, mode);

    std::string difference;
    if (!emulated.MatchesReplay(&difference)) {
        std::cerr << kProgramName << ": " << TerminalSafeLines(difference) << '\n';
        return kReplayDifferStatus;
    }
    return status;
}
