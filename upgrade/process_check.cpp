/*
 * Compares the running processes' image names with a pattern and stops at the first match.
 */
#include "upgrade/process_check.h"

#include <vector>

namespace tavrin {

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool ImageNameMatches(const std::string& imageName, const std::string& pattern) {
    const std::size_t slash = imageName.find_last_of('\\');
    // For C:\Apps\Lumivox2.exe the last backslash is at 7, so base is 8; with no backslash the
    // whole name is compared.
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    // Keeps base + i inside the name in the loop below. An empty pattern matches every name.
    if (imageName.size() - base < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (AsciiLower(imageName[base + i]) != AsciiLower(pattern[i])) return false;
    }
    return true;
}

int IsProcessRunning(ProcessList& processes, const std::string& pattern) {
    const std::vector<std::string> names = processes.RunningProcessImageNames();
    for (const std::string& name : names) {
        if (ImageNameMatches(name, pattern)) return 1;
    }
    return 0;
}

}  // namespace tavrin
