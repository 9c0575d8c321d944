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

#include "app/flash_app.h"
#include "log/diagnostic_log.h"
#include "platform/console/console_desktop.h"
#include "platform/console/console_dialog_host.h"
#include "platform/console/console_mode.h"
#include "platform/console/console_terminal.h"
#include "platform/console/curses/panel_screen.h"
#include "platform/console/exit_status.h"
#include "platform/console/input_reader.h"
#include "platform/console/presented_dialog.h"
#include "platform/emu/emulator.h"
#include "platform/platform.h"
#include "platform/posix/embedded_resources.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_log_file_system.h"
#include "platform/posix/posix_process_host.h"
#include "platform/posix/standard_streams.h"
#include "record/recorder.h"
#include "ui/flash_dlg.h"

namespace {

constexpr const char* kProgramName = "tavrin-upgrade";

// 64 (EX_USAGE): distinct from every status a run can end with.
constexpr int kBadScenarioStatus = 64;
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

// A message of several lines made safe line by line: its own line breaks
// stay, everything else that could steer the terminal is shown as \xNN.
std::string TerminalSafeLines(const std::string& text) {
    std::string out;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find('\n', begin);
        out +=
            tavrin::TerminalSafe(text.substr(begin, end == std::string::npos ? end : end - begin));
        if (end == std::string::npos) return out;
        out += '\n';
        begin = end + 1;
    }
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
    const bool panel = mode.presentation == ConsolePresentation::Panel;
    if (panel) {
        // Before any thread starts: the panel's thread alone takes these.
        PanelScreen::BlockSignals();
        std::setlocale(LC_CTYPE, "");  // the terminal's character set for ncurses
    }

    // 65 (EX_DATAERR): the run did not ask what the replayed recording holds.
    constexpr int kReplayDifferStatus = 65;

    // The emulated world comes first: a wrong scenario ends the run before
    // anything else, log file included.
    PosixClock realClock;
    std::string error;
    const std::unique_ptr<Emulator> emulator = Emulator::FromEnvironment(realClock, &error);
    if (!emulator) {
        std::cerr << kProgramName << ": " << TerminalSafe(error) << '\n';
        return kBadScenarioStatus;
    }
    // TAVRIN_RECORD=<file>: every call to the device side goes to that file too.
    const char* const recordPath = std::getenv("TAVRIN_RECORD");
    if (recordPath != nullptr && *recordPath != '\0') {
        const std::string problem =
            RecordingPathProblem(recordPath, emulator->scenario().replayPath);
        if (!problem.empty()) {
            std::cerr << kProgramName << ": " << TerminalSafe(problem) << '\n';
            return kBadScenarioStatus;
        }
    }
    if (emulator->replay() != nullptr && !emulator->replay()->CutNote().empty())
        std::cerr << kProgramName << ": " << TerminalSafe(emulator->replay()->CutNote()) << '\n';

    ConsoleTerminal terminal(std::cout, isatty(STDOUT_FILENO) == 1);
    ConsoleDesktop desktop(terminal);
    ConsoleDialogHost dialogs(terminal);
    std::optional<PanelScreen> screen;
    if (panel) screen.emplace(terminal, mode.keys);
    // A panel that reads keys reads standard input itself.
    std::optional<InputReader> input;
    if (!mode.keys) input.emplace(terminal, STDIN_FILENO);

    PosixLogFileSystem logFiles;
    PosixProcessHost process;
    EmbeddedResources resources(ApplicationName());
    const Platform emulated{emulator->clock(),     logFiles,  process,
                            emulator->processes(), resources, emulator->io(),
                            emulator->devices(),   desktop,   dialogs};
    DiagnosticLog log(emulated.clock, logFiles);

    std::unique_ptr<Recorder> recorder;
    Platform platform = RecordingIfAsked(emulated, recordPath, log, &recorder);

    // A name of its own lets a test run beside any other copy on the machine.
    const std::string lockName =
        emulator->scenario().lock.empty() ? kSingleInstanceMutexName : emulator->scenario().lock;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::int32_t exitCode = RunFlashApp(
        platform, log,
        [&] {
            return std::make_unique<PresentedDialog>(std::make_unique<CFlashDlg>(platform, log),
                                                     dialogs);
        },
        arguments, lockName);
    // The terminal is given back before anything more is written to it.
    input.reset();
    screen.reset();

    std::string difference;
    if (emulator->replay() != nullptr && !emulator->replay()->Finish(&difference)) {
        std::cerr << kProgramName << ": " << TerminalSafeLines(difference) << '\n';
        return kReplayDifferStatus;
    }
    return ExitStatusFromCode(exitCode);
}
