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
#include "platform/console/console_desktop.h"
#include "platform/console/console_dialog_host.h"
#include "platform/console/console_mode.h"
#include "platform/console/console_terminal.h"
#include "platform/console/curses/panel_screen.h"
#include "platform/console/exit_status.h"
#include "platform/console/input_reader.h"
#include "platform/console/presented_dialog.h"
#include "platform/platform.h"
#include "platform/posix/embedded_resources.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_log_file_system.h"
#include "platform/posix/posix_process_host.h"
#include "platform/posix/standard_streams.h"
#include "platform/shown_text.h"
#include "programs/dialogs_bridge.h"
#include "programs/emulated_run.h"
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

    PosixClock realClock;
    const char* const scenario = std::getenv("TAVRIN_EMU");
    const char* const recordPath = std::getenv("TAVRIN_RECORD");
    const EmulatedRunRequest request{scenario != nullptr ? scenario : "",
                                     recordPath != nullptr ? recordPath : "",
                                     std::vector<std::string>(argv + 1, argv + argc)};
    const EmulatedRunMessages messages{
        [](const std::string& text) {
            std::cerr << kProgramName << ": " << TerminalSafe(text) << '\n';
        },
        [](const std::string& text) {
            std::cerr << kProgramName << ": " << TerminalSafeLines(text) << '\n';
        }};
    return RunEmulatedProgram(request, realClock, messages, [&](const RunOnHost& run) {
        ConsoleTerminal terminal(std::cout, isatty(STDOUT_FILENO) == 1);
        ConsoleDesktop desktop(terminal);
        ConsoleDialogHost dialogs(terminal);
        DialogsBridge ui(desktop, dialogs);
        std::optional<PanelScreen> screen;
        if (panel) screen.emplace(terminal, mode.keys);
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
        const std::int32_t exitCode = run(
            HostSide{logFiles, process, resources, ui},
            [&](Platform& platform, DiagnosticLog& log) -> std::unique_ptr<MainDialog> {
                return std::make_unique<PresentedDialog>(MakeFlashDialog(platform, log), dialogs);
            });
        // The terminal is given back before anything more is written to it.
        input.reset();
        screen.reset();
        return ExitStatusFromCode(exitCode);
    });
}
