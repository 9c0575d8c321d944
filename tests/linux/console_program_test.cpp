// The console program end to end: tavrin-upgrade run as a process against the
// emulated Tavrin, in a directory of its own, with its words on standard
// input, its output, exit status, log file and request trace checked.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/result_codes.h"
#include "platform/console/exit_status.h"
#include "support/occurrences.h"

extern char** environ;

namespace tavrin {
namespace {

// --- The exit status ---------------------------------------------------------

struct StatusCase {
    std::int32_t code;
    int status;
};

TEST(ConsoleExitStatus, FoldsEveryResultCodeIntoEightBits) {
    const StatusCase cases[] = {
        {ResultSuccess, 0},
        {ResultSameVersion, 1},
        {ResultDeviceNewer, 2},
        {ResultNoDevice, 129},
        {ResultUnsupportedDevice, 130},
        {ResultMoreThanOneDevice, 131},
        {ResultPlayerRunning, 132},
        {ResultWriteFailed, 133},
        {ResultStartFailed, 134},
        {ResultUpgradeFailed, 135},
        {ResultUpgradeNotAllowed, 136},
        {ResultDriverNotLoaded, 255},
        // Codes outside the table never read as a success.
        {3, 255},
        {static_cast<std::int32_t>(0x80000000u), 255},
        {static_cast<std::int32_t>(0x80000009u), 255},
        {static_cast<std::int32_t>(0x80000101u), 255},
        {-2, 255},
    };
    for (const StatusCase& c : cases)
        EXPECT_EQ(ExitStatusFromCode(c.code), c.status) << std::hex << "code 0x" << c.code;
}

#ifdef TAVRIN_CONSOLE_PROGRAM

constexpr auto kRunLimit = std::chrono::seconds(60);

// A temporary directory, removed with what is in it.
class TempDir {
  public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr ? base : "/tmp") + "/tavrin-console-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        for (const std::string& name : Files()) unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
    }
    const std::string& Path() const { return path_; }

    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(path_.c_str())) {
            while (const dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            closedir(dir);
        }
        return names;
    }

    // Names of the log files the program left.
    std::vector<std::string> Logs() const {
        std::vector<std::string> logs;
        for (const std::string& name : Files())
            if (name.rfind("Upgrade-", 0) == 0) logs.push_back(name);
        return logs;
    }

    std::string Read(const std::string& name) const {
        std::ifstream file(path_ + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

  private:
    std::string path_;
};

// One run of the program with pipes on its three standard streams.
class ProgramRun {
  public:
    ProgramRun(const std::vector<std::string>& arguments, const std::string& emu,
               const std::string& directory) {
        std::vector<std::string> args{TAVRIN_CONSOLE_PROGRAM};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env{"TAVRIN_EMU=" + emu};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "TAVRIN_EMU=", 11) != 0) env.push_back(*e);
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (chdir(directory.c_str()) != 0) _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        input_ = in[1];
        reader_ = std::thread([this, o = out[0], e = err[0]] { Collect(o, e); });
    }

    ~ProgramRun() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (reader_.joinable()) reader_.join();
    }

    bool Started() const { return pid_ > 0; }

    void Type(const std::string& text) {
        if (input_ >= 0 && write(input_, text.data(), text.size()) < 0) ADD_FAILURE() << "write";
    }

    void EndInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }

    bool WaitForOutput(const std::string& text) {
        const auto giveUp = std::chrono::steady_clock::now() + kRunLimit;
        while (Out().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Ends the input and waits for the program to end; its exit status, or
    // -1 when it had to be killed.
    int Wait() {
        EndInput();
        const auto giveUp = std::chrono::steady_clock::now() + kRunLimit;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (done < 0) return -1;
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "the program did not end; output:\n" << Out();
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                reaped_ = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        reaped_ = true;
        if (reader_.joinable()) reader_.join();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Out() {
        std::lock_guard<std::mutex> lock(mutex_);
        return out_;
    }
    std::string Err() {
        std::lock_guard<std::mutex> lock(mutex_);
        return err_;
    }

  private:
    void Collect(int out, int err) {
        pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        int open = 2;
        while (open > 0) {
            if (poll(fds, 2, -1) < 0) break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[4096];
                const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                    continue;
                }
                std::lock_guard<std::mutex> lock(mutex_);
                (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(got));
            }
        }
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int input_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::string out_;
    std::string err_;
};

// The single-instance guard is machine-wide, so runs of the program must not
// overlap, also when the test cases run as parallel processes.
class ConsoleProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.Path().empty());
        lock_ = open("/tmp/tavrin-console-program-tests.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        ASSERT_GE(lock_, 0);
        ASSERT_EQ(flock(lock_, LOCK_EX), 0);
    }
    void TearDown() override {
        if (lock_ >= 0) close(lock_);
    }

    // Runs the program to its end with `input` on standard input.
    int Run(const std::vector<std::string>& args, const std::string& emu, const std::string& input,
            std::string* out, std::string* err = nullptr) {
        ProgramRun run(args, emu, dir.Path());
        if (!run.Started()) return -1;
        run.Type(input);
        const int status = run.Wait();
        *out = run.Out();
        if (err != nullptr) *err = run.Err();
        return status;
    }

    std::string Trace() const { return dir.Path() + "/trace.jsonl"; }

    TempDir dir;

  private:
    int lock_ = -1;
};


// The lines in `text` appear in this order (others may come between).
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = text.find(line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure()
                   << "\"" << line << "\" missing or out of order in:\n"
                   << text;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ConsoleProgram, InteractiveUpgradeTypedOnceRunsToDoneAndEnds) {
    std::string out;
    const int status = Run({}, "transport=legacy;trace=" + Trace(), "upgrade\n", &out);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(InOrder(out, {
                                 "[dialog] Tavrin USB Device Firmware Upgrade\n",
                                 "[version] Current Firmware Version: 1.0.131024\n",
                                 "[button] Upgrade: enabled\n",
                                 "[button] Close: disabled\n",
                                 "[status] Upgrading in progress, please wait...\n",
                                 "[progress] 50%\n",
                                 "[progress] 100%\n",
                                 "[status] Reloading driver and updating current firmware "
                                 "version.....\n",
                                 "[version] Current Firmware Version: 1.0.131025\n",
                                 "[status] Done! \n",
                                 "[button] Close: enabled\n",
                                 "[dialog] closed\n",
                             }));
    EXPECT_EQ(Occurrences(out, "[progress] "), 101u);  // once per percent
    // The carried image went out in 2,581 chunks of the legacy data request.
    EXPECT_EQ(Occurrences(dir.Read("trace.jsonl"), "\"code\":\"0x00222058\""), 2581u);
    EXPECT_TRUE(dir.Logs().empty());  // an interactive run deletes its log
}

struct InteractiveCase {
    const char* name;
    const char* emu;
    const char* input;
    std::vector<std::string> lines;  // in this order
    bool upgrades;
};

class ConsoleProgramInteractive : public ConsoleProgram,
                                  public ::testing::WithParamInterface<InteractiveCase> {};

TEST_P(ConsoleProgramInteractive, ShowsWhatTheUserWouldSee) {
    const InteractiveCase& c = GetParam();
    std::string out;
    EXPECT_EQ(Run({}, c.emu, c.input, &out), 0);  // an interactive run always ends with 0
    EXPECT_TRUE(InOrder(out, c.lines));
    EXPECT_EQ(out.find("[status] Upgrading in progress") != std::string::npos, c.upgrades) << out;
    EXPECT_TRUE(dir.Logs().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleProgramInteractive,
    ::testing::Values(
        InteractiveCase{"NoDevice",
                        "transport=none",
                        "",
                        {"[version]\n",
                         "[status] Your Tavrin Device is not detected, please connect the device, "
                         "install the software drivers (if not done), and restart the "
                         "application.\n",
                         "[button] Upgrade: disabled\n", "[dialog] closed\n"},
                        false},
        InteractiveCase{"ProductNotAccepted",
                        "product=7A10",
                        "upgrade\n",
                        {"[version] Current Firmware Version: Unknown.\n",
                         "[status] The firmware running in your device has different version. \n"
                         "[status] Firmware Upgrade is not allowed!\n",
                         "[button] Upgrade: disabled\n", "[input] upgrade: Upgrade is disabled\n",
                         "[dialog] closed\n"},
                        false},
        InteractiveCase{
            "SameVersionAnsweredNo",
            "firmware=01001B59",
            "upgrade\nno\n",
            {"[message] Tavrin Firmware Upgrade: The firmware running in your device "
             "has the same version. \n",
             "[message] answer yes or no\n", "[message] answered no\n", "[dialog] closed\n"},
            false},
        InteractiveCase{"NewerFirmwareAnsweredYes",
                        "firmware=01001B5A",
                        "upgrade\nyes\n",
                        {"[message] Tavrin Firmware Upgrade: The firmware running in your device "
                         "is newer than this version.\n",
                         "[message] answered yes\n", "[status] Done! \n", "[dialog] closed\n"},
                        true},
        // The worker's box carries the application's name and is answered
        // by the end of input.
        InteractiveCase{"LumivoxRunning",
                        "lumivox=1",
                        "upgrade\n",
                        {"[message] tavrin-upgrade: Please close the Lumivox before upgrading the "
                         "firmware.\n",
                         "[message] answered ok\n", "[dialog] closed\n"},
                        false},
        InteractiveCase{"AboutBox",
                        "",
                        "about\nok\nclose\n",
                        {"[about] About Tavrin Firmware Upgrade\n",
                         "[about] Tavrin Firmware Upgrade Version 1.00\n", "[about] Copyright",
                         "[about] answered ok\n", "[dialog] closed\n"},
                        false}),
    [](const ::testing::TestParamInfo<InteractiveCase>& info) {
        return std::string(info.param.name);
    });

struct SilentCase {
    const char* name;
    const char* emu;
    int status;
    const char* logLine;  // null: the log is deleted
};

class ConsoleProgramSilent : public ConsoleProgram,
                             public ::testing::WithParamInterface<SilentCase> {};

TEST_P(ConsoleProgramSilent, ExitStatusAndLogTellTheOutcome) {
    const SilentCase& c = GetParam();
    std::string out;
    EXPECT_EQ(Run({"/s"}, c.emu, "", &out), c.status);
    EXPECT_EQ(out, "");  // the silent dialog prints nothing
    const std::vector<std::string> logs = dir.Logs();
    if (c.logLine == nullptr) {
        EXPECT_TRUE(logs.empty());
    } else {
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(dir.Read(logs[0]).find(c.logLine), std::string::npos) << dir.Read(logs[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleProgramSilent,
    ::testing::Values(
        SilentCase{"Success", "", 0, nullptr},
        SilentCase{"NoDevice", "transport=none", 129, "Abort with Error Code = 0x80000001"},
        SilentCase{"SameVersion", "firmware=01001B59", 1, nullptr},
        SilentCase{"DeviceNewer", "firmware=01001B5A", 2, nullptr},
        SilentCase{"UnsupportedProduct", "product=7A10", 130, "Abort with Error Code = 0x80000002"},
        SilentCase{"LumivoxRunning", "lumivox=1", 132, "Abort with Error Code = 0x80000004"},
        SilentCase{"DriverNeverBack", "reload=never", 255,
                   "Complete with Return Code = 0xffffffff"}),
    [](const ::testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });

TEST_F(ConsoleProgram, ProgressModeShowsOnlyTheStrip) {
    std::string out;
    EXPECT_EQ(Run({"/p"}, "", "", &out), 0);
    EXPECT_EQ(out.rfind("[strip] [", 0), 0u) << out;
    EXPECT_NE(out.find("[strip] [########################################] 100%\n"),
              std::string::npos);
    EXPECT_EQ(Occurrences(out, "[strip] "), Occurrences(out, "\n"));  // nothing else, and whole lines
    EXPECT_EQ(out.find('\r'), std::string::npos);             // a pipe gets no redraws
}

TEST_F(ConsoleProgram, WrongScenarioNamesTheKeyAndStartsNothing) {
    std::string out, err;
    const int status = Run({"/s"}, "transport=legacy;colour=blue", "", &out, &err);
    EXPECT_EQ(status, 64);
    EXPECT_NE(err.find("colour"), std::string::npos) << err;
    EXPECT_EQ(out, "");
    EXPECT_TRUE(dir.Files().empty());  // no log file either
}

TEST_F(ConsoleProgram, SecondCopyShowsItsBoxAndLeavesTheFirstAlone) {
    ProgramRun first({}, "", dir.Path());
    ASSERT_TRUE(first.Started());
    // The first copy holds the guard once its dialog is up; it waits for input.
    ASSERT_TRUE(first.WaitForOutput("[input] type"));
    const std::vector<std::string> logs = dir.Logs();
    ASSERT_EQ(logs.size(), 1u);
    const std::string firstLog = dir.Read(logs[0]);

    std::string out;
    EXPECT_EQ(Run({"/s"}, "", "", &out), 0);
    EXPECT_EQ(out,
              "[message] Error: Another copy of the firmware upgrade is already running.\n"
              "[message] answer ok\n"
              "[message] answered ok\n");
    // Same second, same log name: the second copy neither emptied, wrote nor
    // deleted it (the first may have added lines of its own meanwhile).
    EXPECT_EQ(dir.Logs(), logs);
    const std::string logAfter = dir.Read(logs[0]);
    EXPECT_EQ(logAfter.rfind(firstLog, 0), 0u);
    EXPECT_EQ(Occurrences(logAfter, "Start of Log"), 1u);
    EXPECT_EQ(logAfter.find("lpszParam [s]"), std::string::npos);

    first.Type("close\n");
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_TRUE(dir.Logs().empty());
}

#endif  // TAVRIN_CONSOLE_PROGRAM

}  // namespace
}  // namespace tavrin
