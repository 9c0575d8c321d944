// What the console program does at the limits of its surroundings: a
// file-size limit that the log reaches, answers typed without end, and runs
// started in the same second as one whose log stays.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/flash_app.h"
#include "core/ui_fixture.h"
#include "doubles/memory_log_files.h"
#include "emulator/emulator.h"
#include "linux/program_process.h"
#include "platform/console/console_terminal.h"
#include "platform/console/exit_status.h"
#include "platform/posix/posix_log_file_system.h"
#include "platform/result_codes.h"
#include "support/occurrences.h"
#include "support/program_resources.h"
#include "support/sanitized_build.h"
#include "support/test_files.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class ProgramLimits : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavrin-limits-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::vector<std::string> Logs() const {
        std::vector<std::string> logs;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("Upgrade-", 0) == 0) logs.push_back(name);
        }
        std::sort(logs.begin(), logs.end());
        return logs;
    }

    std::string dir_;
};

// --- two runs in the same second ------------------------------------------------------

// The whole program on a real folder, its clock standing at one second for
// every run: a failed run's log stays, and the runs after it in that second
// neither empty nor delete it.
TEST_F(ProgramLimits, RunsInTheSameSecondKeepEachFailedRunsLog) {
    const LocalTime second = MakeLocalTime(2026, 12, 17, 11, 30, 0, 0);
    const auto run = [&](const std::string& emu) {
        PosixLogFileSystem logFiles(dir_);  // each run a process of its own
        VirtualClock clock;
        clock.SetStart(second);
        Scenario scenario;
        std::string error;
        EXPECT_TRUE(ParseScenario(emu, &scenario, &error)) << error;
        const std::unique_ptr<Emulator> emulator = Emulator::Create(scenario, clock, &error);
        EXPECT_NE(emulator, nullptr) << error;
        StandInProcessHost host;
        FakeUi ui;
        const std::unique_ptr<Resources> resources = MakeProgramResources();
        Platform platform{
            emulator->deviceSide(),
            {logFiles, host, *resources, ui}};
        DiagnosticLog log(platform.clock, logFiles);
        return RunFlashApp(
            platform, log,
            [&]() -> std::unique_ptr<MainDialog> {
                return std::make_unique<CFlashDlg>(platform, log);
            },
            {"/s"}, "Global\\tavrin-limits-test");
    };
    const std::string first = "Upgrade-20261217-113000.log";
    const std::string retry = "Upgrade-20261217-113000-2.log";

    ASSERT_EQ(run("transport=none"), ResultNoDevice);
    ASSERT_EQ(Logs(), std::vector<std::string>{first});
    const std::string failedLog = ReadFile(dir_ + "/" + first);
    ASSERT_NE(failedLog.find("Abort with Error Code = 0x80000001"), std::string::npos);

    EXPECT_EQ(run("firmware=01001B59"), ResultSameVersion);  // its own log, then deleted
    EXPECT_EQ(Logs(), std::vector<std::string>{first});
    EXPECT_EQ(ReadFile(dir_ + "/" + first), failedLog);

    EXPECT_EQ(run("transport=none"), ResultNoDevice);
    EXPECT_EQ(Logs(), (std::vector<std::string>{retry, first}));  // "-" sorts before "."
    EXPECT_EQ(ReadFile(dir_ + "/" + first), failedLog);
    EXPECT_NE(ReadFile(dir_ + "/" + retry).find("] Start of Log\r\n"), std::string::npos);
}

#ifdef TAVRIN_CONSOLE_PROGRAM

// --- a file-size limit ----------------------------------------------------------------

// `ulimit -f`: the log reaches the limit in the middle of the firmware. The
// run is not killed; it ends with its own outcome, the log cut, said once.
TEST_F(ProgramLimits, AFileSizeLimitCutsTheLogButNotTheRun) {
    ProgramSetup setup{{"/s"}, {"TAVRIN_EMU=fail=data@2000;lock=" + dir_}, dir_, ""};
    setup.fileSizeLimit = 16 * 1024;
    const ProgramResult run = RunProgramProcess(TAVRIN_CONSOLE_PROGRAM, setup);
    EXPECT_EQ(run.signal, 0) << "SIGXFSZ is 25";
    EXPECT_EQ(run.status, ExitStatusFromCode(ResultWriteFailed)) << run.err;
    EXPECT_EQ(Occurrences(run.err, "cannot write the log (File too large)"), 1u) << run.err;
    const std::vector<std::string> logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(fs::file_size(dir_ + "/" + logs[0]), 16u * 1024);
}

// --- few descriptors --------------------------------------------------------------------

// `ulimit -n`: with too few descriptors for the single-instance lock a
// silent run has run nothing and must not pass for a success (or for a
// second copy); an interactive run says why it stops and ends with 0. The
// lock's failure is named on standard error, never taken for another copy.
TEST_F(ProgramLimits, ALockThatCannotBeMadeFailsASilentRunAndIsNotASecondCopy) {
    if (kSanitizedBuild) GTEST_SKIP() << "the sanitizer's run-time needs descriptors of its own";
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {{{"/s"}, ExitStatusFromCode(ResultRunAborted)},
                          {{"/p"}, ExitStatusFromCode(ResultRunAborted)},
                          {{}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("interactive") : c.arguments[0]);
        ProgramSetup setup{c.arguments, {"TAVRIN_EMU=state=st;lock=" + dir_}, dir_, ""};
        setup.descriptorLimit = 5;
        const ProgramResult run = RunProgramProcess(TAVRIN_CONSOLE_PROGRAM, setup);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE(run.err.find("the single-instance lock cannot be made (socket: "), std::string::npos)
            << run.err;
        EXPECT_TRUE(Logs().empty());
    }
}

// With four descriptors the input has no stop pipe: "close" still ends the
// run while the input stays open.
TEST_F(ProgramLimits, CloseEndsTheRunWithFourDescriptorsAndTheInputOpen) {
    if (kSanitizedBuild) GTEST_SKIP() << "the sanitizer's run-time needs descriptors of its own";
    ProgramSetup setup{{}, {"TAVRIN_EMU=lock=" + dir_}, dir_, ""};
    setup.descriptorLimit = 4;
    ProgramProcess program(TAVRIN_CONSOLE_PROGRAM, setup);
    ASSERT_TRUE(program.Started());
    program.Type("close\n");
    const ProgramResult run = program.WaitForExit(std::chrono::seconds(20));
    EXPECT_FALSE(run.timedOut) << run.out;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// --- answers typed without end ----------------------------------------------------------

constexpr bool kPeakMemoryIsTheProgramsOwn = !kSanitizedBuild;

// `yes | tavrin-upgrade`: the answers nobody asks for are kept up to a small
// number; the rest are dropped with one note, and the program stays small.
TEST_F(ProgramLimits, AnswersTypedWithoutEndAreNotKeptWithoutEnd) {
    const auto runWithAnswers = [&](int count) {
        const std::string input = dir_ + "/yes-" + std::to_string(count) + ".txt";
        std::string yes;
        for (int i = 0; i < count; ++i) yes += "yes\n";
        WriteFile(input, yes);
        return RunProgramProcess(TAVRIN_CONSOLE_PROGRAM,
                                 {{}, {"TAVRIN_EMU=lock=" + dir_}, dir_, input});
    };
    // The program's own size differs between builds (a sanitizer's shadow
    // memory is most of it), so the flood is measured against a short input.
    const ProgramResult idle = runWithAnswers(16);
    const ProgramResult run = runWithAnswers(2 * 1024 * 1024);  // 8 MB
    EXPECT_EQ(idle.status, 0) << idle.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Occurrences(run.out, "answers typed ahead are waiting"), 1u)
        << run.out.substr(0, 2000);
    // 2 million kept answers took about 80 MB more than the short input; a
    // bounded queue takes a few. Under a sanitizer the peak measures the
    // sanitizer (shadow memory, freed blocks held back), not the queue.
    if (kPeakMemoryIsTheProgramsOwn) {
        EXPECT_LT(run.maxRssKb, idle.maxRssKb + 40 * 1024)
            << "short input: " << idle.maxRssKb << " KB";
    }
}

#else  // TAVRIN_CONSOLE_PROGRAM

// Said in the results rather than compiled to nothing: a build without the
// program must not read as one whose program passed.
TEST(ProgramLimits, NeedsTheTerminalProgram) {
    GTEST_SKIP() << "tavrin-upgrade is not built here (no programs/linux/main.cpp), so "
                    "the program under limits is not tested";
}

#endif  // TAVRIN_CONSOLE_PROGRAM

// Lines typed ahead of what takes them: each queue keeps the first few, the
// others are dropped with one note until the queue has room again.
TEST(ConsoleTypedAhead, KeepsTheFirstFewOfEachQueue) {
    std::ostringstream out;
    ConsoleTerminal terminal(out, false);
    for (int i = 0; i < 100; ++i) terminal.AddInputLine("yes");
    for (int i = 0; i < 100; ++i) terminal.AddInputLine("about");
    terminal.EndInput();
    EXPECT_EQ(Occurrences(out.str(), "[input] 16 answers typed ahead are waiting"), 1u)
        << out.str();
    EXPECT_EQ(Occurrences(out.str(), "[input] 16 commands typed ahead are waiting"), 1u)
        << out.str();

    ConsoleTerminal::Lock lock = terminal.Acquire();
    std::size_t commands = 0;
    while (terminal.TakeCommand(lock)) ++commands;
    EXPECT_EQ(commands, kMaxTypedAhead);
    std::vector<BoxButton> answers;
    for (std::size_t i = 0; i < kMaxTypedAhead + 2; ++i)
        answers.push_back(terminal.AwaitAnswer(lock, BoxKind::YesNo, "message"));
    std::vector<BoxButton> expected(kMaxTypedAhead, BoxButton::Yes);
    expected.push_back(BoxButton::No);  // the end of input: a question is refused
    expected.push_back(BoxButton::No);
    EXPECT_EQ(answers, expected);
}

}  // namespace
}  // namespace tavrin
