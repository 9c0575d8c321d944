// How the console program presents its dialogs: the line protocol (one line
// per change, words typed on standard input) or a panel drawn in place on
// the terminal (keys). TAVRIN_CONSOLE=lines asks for the protocol on a
// terminal too.
#pragma once

#include <string>

namespace tavrin {

enum class ConsolePresentation { Lines, Panel };

struct ConsoleModeChoice {
    ConsolePresentation presentation = ConsolePresentation::Lines;
    bool keys = false;  // a panel reads keys from standard input, not lines
    std::string error;  // set when the variable holds something unknown
};

// `variable`: TAVRIN_CONSOLE, null when unset; empty or "auto" chooses by the
// streams, "lines" the protocol. A panel needs standard output on a terminal
// (`outputIsTerminal`); it reads keys when standard input is one too and
// lines as the protocol does otherwise.
ConsoleModeChoice ChooseConsoleMode(const char* variable, bool outputIsTerminal,
                                    bool inputIsTerminal);

}  // namespace tavrin
