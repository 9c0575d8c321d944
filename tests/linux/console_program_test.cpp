// The console program end to end: tavrin-upgrade run as a process against the
// emulated Tavrin, in a directory of its own, with its words on standard
// input, its output, exit status, log file and request trace checked.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/flash_app.h"
#include "core/silent_outcomes.h"
#include "emulator/driver_codes.h"
#include "linux/program_process.h"
#include "platform/console/exit_status.h"
#include "platform/posix/posix_process_host.h"
#include "platform/result_codes.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "support/occurrences.h"
#include "support/program_resources.h"
#include "support/trace_calls.h"

extern char** environ;

namespace tavrin {
namespace {

// --- The exit status ---------------------------------------------------------

// Every row of the result-code table folds into its own status, by the rule
// README.md gives: 0, 1 and 2 as they are, 80 + n for 0x8000000n, 255 for -1;
// a code with no row never reads as a success.
TEST(ConsoleExitStatus, FoldsEveryResultCodeIntoEightBits) {
    std::set<int> statuses;
    for (const ResultCodeRow& row : kResultCodes) {
        SCOPED_TRACE(row.name);
        const int status = ExitStatusFromCode(row.code);
        EXPECT_EQ(status, row.linuxStatus);
        const auto bits = static_cast<std::uint32_t>(row.code);
        if (bits <= 2) {
            EXPECT_EQ(status, static_cast<int>(bits));
        } else if ((bits & 0xFFFFFFF0u) == 0x80000000u) {
            EXPECT_EQ(status, 80 + static_cast<int>(bits & 0xFu));
        } else {
            EXPECT_EQ(status, 255);
        }
        EXPECT_EQ(status == 0, row.code == ResultSuccess);
        EXPECT_TRUE(statuses.insert(status).second) << "two codes exit with " << status;
        // Clear of the programs' own statuses and of the shell's 128 + signal
        // (130 Ctrl-C, 134 abort, 137 kill, 139 crash).
        for (const int own : kOwnStatuses) EXPECT_NE(status, own);
        EXPECT_TRUE(status < 128 || status == 255) << status;
    }
    EXPECT_EQ(ExitStatusFromCode(ResultRunAborted), 255);
    // Codes outside the table.
    for (const std::int32_t code :
         {3, static_cast<std::int32_t>(0x80000000u), static_cast<std::int32_t>(0x80000009u),
          static_cast<std::int32_t>(0x80000101u), -2})
        EXPECT_EQ(ExitStatusFromCode(code), 255) << std::hex << "code 0x" << code;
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

// One run of the program in `directory` on the emulator of `emu`.
class ProgramRun : public ProgramProcess {
  public:
    ProgramRun(const std::vector<std::string>& arguments, const std::string& emu,
               const std::string& directory, ClosedStreams closed = {})
        : ProgramProcess(TAVRIN_CONSOLE_PROGRAM,
                         ProgramSetup{arguments, {"TAVRIN_EMU=" + emu}, directory, "",
                                      RLIM_INFINITY, closed}) {}

    void EndInput() { CloseInput(); }

    bool WaitForOutput(const std::string& text) const {
        return ProgramProcess::WaitForOutput(text, kRunLimit);
    }

    // Ends the input and waits for the program to end; its exit status, or
    // -1 when it had to be killed.
    int Wait() {
        const ProgramResult result = Finish(kRunLimit);
        if (result.timedOut) ADD_FAILURE() << "the program did not end; output:\n" << result.out;
        return result.status;
    }
};

// A single-instance lock name no other test, copy of the program or run of
// the test binary uses.
std::string UniqueLockName() {
    static std::atomic<unsigned> next{0};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return "tavrin-test-" + std::to_string(getpid()) + "-" + std::to_string(next++) + "-" +
           (test != nullptr ? test->name() : "none");
}

// Every run of a test takes the test's own single-instance lock (the
// scenario's lock key), so other copies of the program on the machine and
// tests running in parallel never see it.
class ConsoleProgram : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir.Path().empty()); }

    // `emu` with the test's lock added.
    std::string Emu(const std::string& emu) const {
        return (emu.empty() ? emu : emu + ";") + "lock=" + lock_;
    }

    // Runs the program to its end with `input` on standard input.
    int Run(const std::vector<std::string>& args, const std::string& emu, const std::string& input,
            std::string* out, std::string* err = nullptr, ClosedStreams closed = {}) {
        ProgramRun run(args, Emu(emu), dir.Path(), closed);
        if (!run.Started()) return -1;
        run.Type(input);
        const int status = run.Wait();
        *out = run.Out();
        if (err != nullptr) *err = run.Err();
        return status;
    }

    std::string Trace() const { return dir.Path() + "/trace.jsonl"; }

    // The chunks the trace shows sent, read with the recording reader: a test
    // fails when any line of the trace is not one of its calls.
    std::size_t ChunksInTrace() const {
        return CountRequests(ReadCalls(dir.Read("trace.jsonl")), emu::kIoctlData);
    }

    TempDir dir;

  private:
    const std::string lock_ = UniqueLockName();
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
    // The carried image went out in 64-byte chunks of the legacy data request.
    EXPECT_EQ(ChunksInTrace(), CarriedImageChunks(64));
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
    // The text from the table: a changed text must not make a run read as no upgrade.
    const std::string upgrading = std::string("[status] ") + FindStringTableText(IDS_UPGRADING);
    EXPECT_EQ(out.find(upgrading) != std::string::npos, c.upgrades) << out;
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

class ConsoleProgramSilent : public ConsoleProgram,
                             public ::testing::WithParamInterface<SilentRun> {};

// The console program's rows of tests/silent_outcomes.tsv.
TEST_P(ConsoleProgramSilent, ExitStatusAndLogTellTheOutcome) {
    const SilentRow& row = GetParam().row;
    std::string out;
    EXPECT_EQ(Run({row.mode}, GetParam().scenario, "", &out), ExitStatusFromCode(row.exitCode));
    EXPECT_EQ(out, "");  // the silent dialog prints nothing
    const std::vector<std::string> logs = dir.Logs();
    if (row.exitCode >= 0) {
        EXPECT_TRUE(logs.empty());
    } else {
        char logLine[64];
        std::snprintf(logLine, sizeof logLine, "%s = 0x%x",
                      row.upgradeCompleted ? "Complete with Return Code" : "Abort with Error Code",
                      static_cast<unsigned>(row.exitCode));
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(dir.Read(logs[0]).find(logLine), std::string::npos) << dir.Read(logs[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleProgramSilent,
                         ::testing::ValuesIn(SilentRunsFor(SilentRunner::Console)),
                         [](const ::testing::TestParamInfo<SilentRun>& info) {
                             return info.param.name;
                         });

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
    EXPECT_EQ(status, kBadScenarioStatus);
    EXPECT_NE(err.find("colour"), std::string::npos) << err;
    EXPECT_EQ(out, "");
    EXPECT_TRUE(dir.Files().empty());  // no log file either
}

TEST_F(ConsoleProgram, SecondCopyShowsItsBoxAndLeavesTheFirstAlone) {
    ProgramRun first({}, Emu(""), dir.Path());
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
    // The second copy opens no log of its own: the first copy's file (the
    // same name when both start in the same second) is neither emptied,
    // written nor deleted (the first may have added lines meanwhile).
    EXPECT_EQ(dir.Logs(), logs);
    const std::string logAfter = dir.Read(logs[0]);
    EXPECT_EQ(logAfter.rfind(firstLog, 0), 0u);
    EXPECT_EQ(Occurrences(logAfter, "Start of Log"), 1u);
    EXPECT_EQ(logAfter.find("lpszParam [s]"), std::string::npos);

    first.Type("close\n");
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_TRUE(dir.Logs().empty());
}

// Another copy holding the product's own lock (a user's copy on the same
// machine) does not disturb a test, which has a lock of its own.
TEST_F(ConsoleProgram, AnotherCopyOnTheMachineDoesNotDisturbATest) {
    int held[2], release[2];
    ASSERT_EQ(pipe2(held, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(release[1]);
        PosixProcessHost process;
        bool alreadyExists = false;
        process.CreateSingleInstanceMutex(kSingleInstanceMutexName, &alreadyExists);
        char byte = 'h';
        if (write(held[1], &byte, 1) != 1) _exit(1);
        while (read(release[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    close(release[0]);
    close(held[1]);
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);  // the product's lock is taken now

    std::string out;
    EXPECT_EQ(Run({"/s"}, "", "", &out), 0);
    EXPECT_EQ(out, "");

    close(release[1]);  // the holder ends
    close(held[0]);
    waitpid(holder, nullptr, 0);
}

// A program started without standard input (`<&-`) reads the end of input at
// once: the interactive dialog closes, and so does a second copy's box.
TEST_F(ConsoleProgram, ClosedStandardInputIsTheEndOfInput) {
    std::string out;
    EXPECT_EQ(Run({}, "", "", &out, nullptr, ClosedStreams{true, false}), 0);
    EXPECT_TRUE(InOrder(out, {"[button] Close: enabled\n", "[dialog] closed\n"}));

    ProgramRun first({}, Emu(""), dir.Path());
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.WaitForOutput("[input] type"));
    EXPECT_EQ(Run({"/s"}, "", "", &out, nullptr, ClosedStreams{true, false}), 0);
    EXPECT_EQ(out,
              "[message] Error: Another copy of the firmware upgrade is already running.\n"
              "[message] answer ok\n"
              "[message] answered ok\n");
    first.Type("close\n");
    EXPECT_EQ(first.Wait(), 0);
}

// Without standard output (`>&-`) the console's lines must not land in the
// trace file, which stays JSON lines.
TEST_F(ConsoleProgram, ClosedStandardOutputLeavesTheTraceJsonLines) {
    std::string out;
    EXPECT_EQ(Run({}, "transport=legacy;trace=" + Trace(), "upgrade\n", &out, nullptr,
                  ClosedStreams{false, true}),
              0);
    EXPECT_EQ(ChunksInTrace(), CarriedImageChunks(64));  // every line a call, every chunk in it
}

// Without standard error (`2>&-`) descriptor 2 is /dev/null for the whole
// run: the trace file opened first must not take its number, and stays JSON
// lines.
TEST_F(ConsoleProgram, ClosedStandardErrorIsGivenDevNull) {
    ProgramRun run({}, Emu("transport=legacy;trace=" + Trace()), dir.Path(),
                   ClosedStreams{false, false, true});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForOutput("[input] type"));  // the trace is open by now
    char target[4096] = {};
    const std::string fd2 = "/proc/" + std::to_string(run.Pid()) + "/fd/2";
    const ssize_t length = readlink(fd2.c_str(), target, sizeof target - 1);
    EXPECT_EQ(std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0u), "/dev/null");
    run.Type("upgrade\n");
    EXPECT_EQ(run.Wait(), 0);

    EXPECT_EQ(ChunksInTrace(), CarriedImageChunks(64));  // every line a call, every chunk in it
}

// Two copies started together (a double click), many times: the copy that
// runs keeps its log, whole and first line first; the other has none.
TEST_F(ConsoleProgram, TwoCopiesStartedTogetherLeaveOnlyTheRunningCopysLog) {
    constexpr int kTrials = 20;
    int raced = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(trial);
        TempDir folder;
        ASSERT_FALSE(folder.Path().empty());
        // A failing upgrade slow enough (10 ms a request) for the copies to overlap.
        const std::string emu = Emu("fail=data@1;latency_us=10000");
        ProgramRun one({"/s"}, emu, folder.Path());
        ProgramRun two({"/s"}, emu, folder.Path());
        ASSERT_TRUE(one.Started() && two.Started());
        const int statusOne = one.Wait();
        const int statusTwo = two.Wait();
        const std::vector<std::string> logs = folder.Logs();
        const int failed = ExitStatusFromCode(ResultWriteFailed);
        if (statusOne == failed && statusTwo == failed) continue;  // did not overlap after all
        ++raced;
        EXPECT_EQ(std::min(statusOne, statusTwo), 0);
        EXPECT_EQ(std::max(statusOne, statusTwo), failed);
        ASSERT_EQ(logs.size(), 1u);
        const std::string log = folder.Read(logs[0]);
        EXPECT_EQ(log.find("] Start of Log\r\n"), 24u) << log.substr(0, 200);
        EXPECT_EQ(Occurrences(log, "Start of Log"), 1u);
        EXPECT_NE(log.find("Abort with Error Code = 0x80000005"), std::string::npos);
        EXPECT_NE(log.find("] End of Log\r\n"), std::string::npos);
    }
    EXPECT_GT(raced, kTrials / 2);
}

// The log's name and stamps carry the real date, so a second failed run does
// not take the first one's name.
TEST_F(ConsoleProgram, TwoFailedRunsInARowLeaveTwoLogsWithTheRealDate) {
    const auto today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[16];
        std::strftime(text, sizeof text, "%Y%m%d", &local);
        return std::string(text);
    };
    const std::string before = today();
    std::string out;
    const int noDevice = ExitStatusFromCode(ResultNoDevice);
    ASSERT_EQ(Run({"/s"}, "transport=none", "", &out), noDevice);
    ASSERT_EQ(dir.Logs().size(), 1u);
    // The names have seconds: let the second change (under a second of waiting).
    const std::time_t first = std::time(nullptr);
    while (std::time(nullptr) == first) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(Run({"/s"}, "transport=none", "", &out), noDevice);
    const std::string after = today();

    const std::vector<std::string> logs = dir.Logs();
    ASSERT_EQ(logs.size(), 2u);
    for (const std::string& name : logs) {
        const std::string date = name.substr(8, 8);  // Upgrade-YYYYMMDD-hhmmss.log
        EXPECT_TRUE(date == before || date == after) << name << " today " << before;
        EXPECT_NE(dir.Read(name).find("Abort with Error Code = 0x80000001"), std::string::npos);
    }
}

// Piped input that ends after "upgrade" must not say Yes to writing older
// firmware over newer.
TEST_F(ConsoleProgram, EndOfInputRefusesTheDowngradeQuestion) {
    const std::string state = dir.Path() + "/tavrin.state";
    std::string out;
    EXPECT_EQ(Run({}, "firmware=01001B5A;state=" + state, "upgrade\n", &out), 0);
    EXPECT_TRUE(InOrder(out, {"[message] Tavrin Firmware Upgrade: The firmware running in your "
                              "device is newer than this version.\n",
                              "[message] answer yes or no\n", "[message] answered no\n",
                              "[dialog] closed\n"}));
    EXPECT_EQ(out.find(FindStringTableText(IDS_UPGRADING)), std::string::npos) << out;
    EXPECT_EQ(dir.Read("tavrin.state"), "01001B5A\n");  // nothing written to the device
}

// Bytes of the environment reach the terminal escaped, never raw.
TEST_F(ConsoleProgram, ControlBytesFromTheScenarioAreShownEscaped) {
    std::string out, err;
    EXPECT_EQ(Run({"/s"}, "product=\x1b]2 title\x07", "", &out, &err), kBadScenarioStatus);
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_EQ(err.find('\x07'), std::string::npos) << err;
    EXPECT_NE(err.find("'\\x1B]2 title\\x07'"), std::string::npos) << err;
}

#else  // TAVRIN_CONSOLE_PROGRAM

// Said in the results rather than compiled to nothing: a build without the
// program must not read as one whose program passed.
TEST(ConsoleProgram, NeedsTheTerminalProgram) {
    GTEST_SKIP() << "tavrin-upgrade is not built here (no programs/linux/main.cpp), so "
                    "the program end to end is not tested";
}

#endif  // TAVRIN_CONSOLE_PROGRAM

}  // namespace
}  // namespace tavrin
