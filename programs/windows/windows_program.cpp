/*
 * Copies the C runtime's argument globals into strings; without arguments the list is empty.
 */
#include "programs/windows/windows_program.h"

#include <cstdlib>

namespace tavrin {

std::vector<std::string> ProgramArguments() {
    std::vector<std::string> arguments;
    for (int i = 1; i < __argc; ++i) arguments.emplace_back(__argv[i]);
    return arguments;
}

}  // namespace tavrin
