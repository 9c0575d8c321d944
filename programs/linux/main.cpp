// tavrin-upgrade: the whole program in a terminal, against the emulated
// Tavrin that the TAVRIN_EMU variable describes. The run is the one
// TavrinUpgradeEmu.exe makes (programs/emulated_run.h); it runs on the
// terminal's host (programs/linux/terminal_host.h): on a terminal the main
// dialog, its message boxes and the progress strip are a panel drawn in place
// and the buttons are keys; otherwise (or with TAVRIN_CONSOLE=lines) they are
// lines on standard output and the buttons are words on standard input.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/console/console_mode.h"
#include "platform/console/exit_status.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/standard_streams.h"
#include "platform/result_codes.h"
#include "programs/emulated_run.h"
#include "programs/linux/terminal_host.h"
#include "programs/program_run.h"

namespace {

std::string EnvironmentText(const char* name) {
    const char* const value = std::getenv(name);
    return value != nullptr ? value : "";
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

    const ConsoleModeChoice chosen = ChooseConsoleMode(
        std::getenv("TAVRIN_CONSOLE"), isatty(STDOUT_FILENO) == 1, isatty(STDIN_FILENO) == 1);
    if (!chosen.error.empty()) {
        std::cerr << kProgramName << ": " << chosen.error << '\n';
        return kBadScenarioStatus;
    }
    // Before any thread starts: the panel's signals are blocked here.
    const ConsoleModeChoice mode = PrepareTerminal(chosen);

    PosixClock realClock;
    const EmulatedRunRequest request{EnvironmentText("TAVRIN_EMU"),
                                     EnvironmentText("TAVRIN_RECORD"),
                                     std::vector<std::string>(argv + 1, argv + argc)};
    return RunEmulatedProgram(request, realClock, StandardErrorMessages(),
                              [&mode](const RunOnHost& run) {
                                  TerminalHost host(mode);
                                  return ExitStatusFromCode(run(host.Side(), MakeFlashDialog));
                              });
}
