/*
 * Starts from the line protocol and returns early with it unless the checks lead to a panel; an
 * unknown value also stays with lines, but sets the error.
 */
#include "platform/console/console_mode.h"

#include "platform/console/console_terminal.h"

namespace tavrin {

ConsoleModeChoice ChooseConsoleMode(const char* variable, bool outputIsTerminal,
                                    bool inputIsTerminal) {
    // A std::string must not be built from null, so unset becomes empty.
    const std::string value = variable != nullptr ? variable : "";
    ConsoleModeChoice choice;
    if (value == "lines") return choice;
    if (!value.empty() && value != "auto") {
        choice.error = "TAVRIN_CONSOLE='" + TerminalSafe(value) + "': use lines or auto";
        return choice;
    }
    if (!outputIsTerminal) return choice;
    choice.presentation = ConsolePresentation::Panel;
    choice.keys = inputIsTerminal;
    return choice;
}

}  // namespace tavrin
