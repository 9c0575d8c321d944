// Runs a piece of a test in a forked process: the "other copy" of the program.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tavrin {

// Runs `body` in a child process and returns its exit code (-1 when it did
// not exit normally).
inline int RunInOtherProcess(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tavrin
