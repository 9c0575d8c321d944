#include "programs/linux/terminal_host.h"

#include <unistd.h>

#include <clocale>
#include <iostream>
#include <string>

#include "platform/shown_text.h"

namespace tavrin {

namespace {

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

// The panel `mode` asks for, or null for the lines. One that cannot be made
// (no descriptor left, a screen ncurses cannot set up) says so once, before
// anything is drawn.
std::unique_ptr<PanelScreen> MakePanel(ConsoleTerminal& terminal, const ConsoleModeChoice& mode) {
    if (mode.presentation != ConsolePresentation::Panel) return nullptr;
    auto panel = std::make_unique<PanelScreen>(terminal, mode.keys);
    if (panel->Problem().empty()) return panel;
    std::cerr << kProgramName << ": " << TerminalSafe(panel->Problem())
              << "; the line protocol is used\n";
    return nullptr;
}

}  // namespace

ConsoleModeChoice PrepareTerminal(const ConsoleModeChoice& chosen) {
    if (chosen.presentation != ConsolePresentation::Panel) return chosen;
    if (!PanelScreen::Usable()) return ConsoleModeChoice{};
    // Before any thread starts: the panel's thread alone takes these.
    PanelScreen::BlockSignals();
    std::setlocale(LC_CTYPE, "");  // the terminal's character set for ncurses
    return chosen;
}

EmulatedRunMessages StandardErrorMessages() {
    return EmulatedRunMessages{[](const std::string& text) {
                                   std::cerr << kProgramName << ": " << TerminalSafe(text) << '\n';
                               },
                               [](const std::string& text) {
                                   std::cerr << kProgramName << ": " << TerminalSafeLines(text)
                                             << '\n';
                               }};
}

TerminalHost::TerminalHost(const ConsoleModeChoice& mode)
    : terminal_(std::cout, isatty(STDOUT_FILENO) == 1),
      panel_(MakePanel(terminal_, mode)),
      ui_(terminal_, panel_.get()),
      // A panel that reads keys reads standard input itself.
      input_(panel_ && mode.keys ? nullptr
                                 : std::make_unique<InputReader>(terminal_, STDIN_FILENO)),
      resources_(ApplicationName()) {}

}  // namespace tavrin
