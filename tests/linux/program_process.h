// The console program as a process of its own, for the tests that need a
// real one: a second copy beside a running one, a file-size limit, a flood
// on standard input, a closed standard stream, a recording or log file seen
// from outside. The one harness the Linux tests start a program with.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "linux/child_process_arguments.h"
#include "support/test_files.h"

extern char** environ;

namespace tavrin {

// Standard streams the program is started without (`<&-`, `>&-`, `2>&-`).
struct ClosedStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

struct ProgramSetup {
    std::vector<std::string> arguments;
    // TAVRIN_* settings; the test's own TAVRIN_* variables are not passed on.
    std::vector<std::string> settings;
    std::string folder;     // the working folder
    std::string inputFile;  // standard input; empty: /dev/null
    rlim_t fileSizeLimit = RLIM_INFINITY;
    ClosedStreams closed{};
    rlim_t descriptorLimit = RLIM_INFINITY;  // `ulimit -n`
};

struct ProgramResult {
    int status = -1;  // exit status; -1 when killed by a signal or past the time limit
    int signal = 0;   // the signal that ended it
    bool timedOut = false;  // still running after the time limit, so killed
    std::string out;
    std::string err;
    long maxRssKb = 0;
};

// A started copy of the program. Its standard input is a pipe the test
// writes, or the setup's file; its output goes to files of its own.
class ProgramProcess {
  public:
    ProgramProcess(const std::string& program, const ProgramSetup& setup) {
        char outPattern[] = "/tmp/tavrin-program-out-XXXXXX";
        char errPattern[] = "/tmp/tavrin-program-err-XXXXXX";
        const int out = mkstemp(outPattern);
        const int err = mkstemp(errPattern);
        outPath_ = outPattern;
        errPath_ = errPattern;
        int in[2] = {-1, -1};
        if (out < 0 || err < 0 || (setup.inputFile.empty() && pipe2(in, O_CLOEXEC) != 0)) return;
        const int inFile =
            setup.inputFile.empty() ? -1 : open(setup.inputFile.c_str(), O_RDONLY | O_CLOEXEC);

        std::vector<std::string> args{program};
        args.insert(args.end(), setup.arguments.begin(), setup.arguments.end());
        std::vector<std::string> env = ChildEnvironment(setup.settings, "TAVRIN_");
        std::vector<char*> argv = ExecArray(args), envp = ExecArray(env);

        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            dup2(inFile >= 0 ? inFile : in[0], 0);
            dup2(out, 1);
            dup2(err, 2);
            if (setup.closed.input) close(0);
            if (setup.closed.output) close(1);
            if (setup.closed.error) close(2);
            // Nothing of the test's own reaches the program: a descriptor
            // limit leaves it exactly what a shell would.
            close_range(3, ~0u, 0);
            if (setup.fileSizeLimit != RLIM_INFINITY) {
                const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (setup.descriptorLimit != RLIM_INFINITY) {
                const rlimit limit{setup.descriptorLimit, setup.descriptorLimit};
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            if (chdir(setup.folder.c_str()) != 0) _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(out);
        close(err);
        if (inFile >= 0) close(inFile);
        if (in[0] >= 0) close(in[0]);
        input_ = in[1];
    }

    ~ProgramProcess() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        CloseInput();
        unlink(outPath_.c_str());
        unlink(errPath_.c_str());
    }

    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    void Type(const std::string& text) {
        if (input_ >= 0 && write(input_, text.data(), text.size()) < 0) ADD_FAILURE() << "write";
    }

    void CloseInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }

    std::string Out() const { return ReadFile(outPath_); }
    std::string Err() const { return ReadFile(errPath_); }

    // Waits until the program has written `text` on standard output; false
    // when it has not after `limit`.
    bool WaitForOutput(const std::string& text,
                       std::chrono::seconds limit = std::chrono::seconds(60)) const {
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        while (Out().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Ends the input and waits for the end; a program still running after
    // `limit` is killed and reported as status -1.
    ProgramResult Finish(std::chrono::seconds limit = std::chrono::seconds(60)) {
        CloseInput();
        return WaitForExit(limit);
    }

    // Waits for the end with the input left as it is (open, when the test
    // has not closed it); a program still running after `limit` is killed
    // and reported as status -1.
    ProgramResult WaitForExit(std::chrono::seconds limit = std::chrono::seconds(60)) {
        ProgramResult result;
        if (pid_ <= 0) return result;
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        int status = 0;
        rusage usage{};
        for (;;) {
            const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
            if (done == pid_) break;
            if (done < 0) return result;
            if (std::chrono::steady_clock::now() > giveUp) {
                result.timedOut = true;
                kill(pid_, SIGKILL);
                wait4(pid_, &status, 0, &usage);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        reaped_ = true;
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
        result.out = Out();
        result.err = Err();
        result.maxRssKb = usage.ru_maxrss;
        return result;
    }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int input_ = -1;
    std::string outPath_;
    std::string errPath_;
};

// Runs the program to its end with standard input from the setup's file (or
// empty).
inline ProgramResult RunProgramProcess(const std::string& program, ProgramSetup setup,
                                       std::chrono::seconds limit = std::chrono::seconds(60)) {
    if (setup.inputFile.empty()) setup.inputFile = "/dev/null";
    ProgramProcess process(program, setup);
    return process.Finish(limit);
}

}  // namespace tavrin
