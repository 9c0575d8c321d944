#pragma once

// The argument and environment arrays a test hands to execve when it starts
// another program.

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace tavrin {

// `settings` followed by this process's own environment, less the variables
// whose entries begin with `leaveOut`: a child reads the test's settings,
// never the ones the test itself was started with.
inline std::vector<std::string> ChildEnvironment(std::vector<std::string> settings,
                                                 const char* leaveOut) {
    const std::size_t length = std::strlen(leaveOut);
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, leaveOut, length) != 0) settings.push_back(*e);
    return settings;
}

// A null-terminated array of pointers into `strings`, valid while they live
// unchanged.
inline std::vector<char*> ExecArray(std::vector<std::string>& strings) {
    std::vector<char*> array;
    for (std::string& s : strings) array.push_back(s.data());
    array.push_back(nullptr);
    return array;
}

}  // namespace tavrin
