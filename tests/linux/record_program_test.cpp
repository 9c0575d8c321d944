// The console program's side of recording and replay: TAVRIN_RECORD writes a
// recording, TAVRIN_EMU='replay=...' replays it, and a replay that meets a
// different call ends with status 65 and says which call on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linux/program_process.h"
#include "platform/console/exit_status.h"
#include "platform/result_codes.h"
#include "support/test_files.h"
#include "support/trace_calls.h"

extern char** environ;

namespace tavrin {
namespace {

#ifdef TAVRIN_CONSOLE_PROGRAM

namespace fs = std::filesystem;

class RecordProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavrin-record-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Runs the program in the test's folder with standard input empty; its
    // exit status, standard error in *err.
    int Run(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
            std::string* err) {
        // Every run takes a single-instance lock of the test's own (named
        // after its folder), so other copies of the program never see it.
        ProgramSetup setup;
        setup.arguments = arguments;
        for (const std::string& setting : settings) {
            const bool emu = setting.rfind("TAVRIN_EMU=", 0) == 0;
            setup.settings.push_back(emu ? setting + ";lock=" + dir_ : setting);
        }
        setup.folder = dir_;
        const ProgramResult result = RunProgramProcess(TAVRIN_CONSOLE_PROGRAM, setup);
        *err = result.err;
        return result.status;
    }

    std::string dir_;
};

TEST_F(RecordProgram, ARecordedRunReplaysToItsStatusAndADifferentArgumentEndsWith65) {
    const std::string recording = dir_ + "/same.jsonl";
    std::string err;
    ASSERT_EQ(Run({"/s"}, {"TAVRIN_EMU=firmware=01001B59", "TAVRIN_RECORD=" + recording}, &err),
              1)
        << err;
    const std::vector<rec::RecordedCall> calls = ReadCalls(ReadFile(recording));
    ASSERT_TRUE(std::any_of(calls.begin(), calls.end(), [](const rec::RecordedCall& call) {
        return call.line.value("op", std::string()) == "ioctl";
    }));

    EXPECT_EQ(Run({"/s"}, {"TAVRIN_EMU=replay=" + recording}, &err), 1) << err;
    EXPECT_EQ(err, "");

    EXPECT_EQ(Run({"/s", "/f"}, {"TAVRIN_EMU=replay=" + recording}, &err), kReplayDifferStatus);
    EXPECT_NE(err.find("tavrin-upgrade: replay: call "), std::string::npos) << err;
    EXPECT_NE(err.find("differs from the recording"), std::string::npos) << err;
}

// A build that sends another control code, or asks another reply size, in a
// call that is otherwise the recorded one is a difference too. The kept
// legacy recording ends its failed upgrade with the abort (call 11), which
// sends nothing and asks for 4 bytes, as the stop does.
TEST_F(RecordProgram, AnotherControlCodeOrReplySizeEndsWith65NamingIt) {
    struct Case {
        const char* field;
        const char* recorded;  // the field's value in the changed recording
        const char* named;
    };
    const Case cases[] = {
        {R"("code":)", R"("0x00222054")", R"("code": recorded "0x00222054", asked "0x0022205C")"},
        {R"("out_size":)", "8", R"("out_size": recorded 8, asked 4)"},
    };
    const std::string kept =
        ReadFile(std::string(TAVRIN_RECORDINGS_DIR) + "/failed_chunk_legacy.jsonl");
    const std::string abort =
        R"({"op":"ioctl","path":"\\\\.\\oxusb","code":"0x0022205C","in":"","out_size":4,)";
    const std::size_t at = kept.find(abort);
    ASSERT_NE(at, std::string::npos) << kept;
    ASSERT_EQ(std::count(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(at), '\n'), 10);

    std::string err;
    const std::string recording = dir_ + "/changed.jsonl";
    std::ofstream(recording) << kept;
    ASSERT_EQ(Run({"/s"}, {"TAVRIN_EMU=replay=" + recording}, &err),
              ExitStatusFromCode(ResultWriteFailed))
        << err;  // as recorded
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string changed = abort;
        const std::size_t value = changed.find(c.field) + std::strlen(c.field);
        changed.replace(value, changed.find(',', value) - value, c.recorded);
        std::ofstream(recording) << kept.substr(0, at) + changed + kept.substr(at + abort.size());

        EXPECT_EQ(Run({"/s"}, {"TAVRIN_EMU=replay=" + recording}, &err), kReplayDifferStatus)
            << err;
        EXPECT_NE(err.find("replay: call 11 (line 11) differs from the recording: " +
                           std::string(c.named)),
                  std::string::npos)
            << err;
    }
}

TEST_F(RecordProgram, WithoutTheVariableNothingIsRecordedAndABadRecordingIsABadScenario) {
    std::string err;
    ASSERT_EQ(Run({"/s"}, {"TAVRIN_EMU=firmware=01001B59"}, &err), 1) << err;
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".json"), std::string::npos)
            << entry.path();

    std::ofstream(dir_ + "/cut.jsonl") << "{\"op\":\"open\",\"pa\n";
    EXPECT_EQ(Run({"/s"}, {"TAVRIN_EMU=replay=" + dir_ + "/cut.jsonl"}, &err), kBadScenarioStatus);
    EXPECT_NE(err.find("key 'replay'"), std::string::npos) << err;
    EXPECT_NE(err.find("line 1"), std::string::npos) << err;
}

// Settings as the program gets them: the scenario with the test's own lock.
std::vector<std::string> Settings(const std::string& lock, const std::string& emu,
                                  const std::string& record = std::string()) {
    std::vector<std::string> settings{"TAVRIN_EMU=" + emu + (emu.empty() ? "" : ";") +
                                      "lock=" + lock};
    if (!record.empty()) settings.push_back("TAVRIN_RECORD=" + record);
    return settings;
}

// The names in `dir` other than those given.
std::vector<std::string> OtherFiles(const std::string& dir, const std::vector<std::string>& known) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
    }
    return names;
}

// Whatever the replay file is, the program ends at once with 64 and a short
// message, before it takes the lock or makes a log: no crash, no wait for a
// writer, no memory without end.
TEST_F(RecordProgram, AReplayFileThatIsNoRecordingEndsWith64BeforeAnythingStarts) {
    const std::string fifo = dir_ + "/fifo.jsonl";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string nested = dir_ + "/nested.jsonl";
    WriteFile(nested, "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') +
                          ",\"op\":\"sleep\",\"ms\":1}\n");
    const std::string oneLine = dir_ + "/one-line.jsonl";
    WriteFile(oneLine, "{\"op\":\"open\",\"path\":\"" + std::string(3 << 20, 'p') +
                           "\",\"ok\":false,\"us\":1}\n");
    const std::string huge = dir_ + "/huge.jsonl";  // sparse: takes no room on the disk
    {
        std::ofstream(huge) << "{\"op\":\"sleep\",\"ms\":1000,\"us\":3}\n";
        fs::resize_file(huge, (std::uintmax_t{256} << 20) + 1);
    }
    const std::string atLimit = dir_ + "/at-limit.jsonl";  // taken, then refused for its zeros
    {
        std::ofstream(atLimit) << "{\"op\":\"sleep\",\"ms\":1000,\"us\":3}\n";
        fs::resize_file(atLimit, std::uintmax_t{256} << 20);
    }
    const std::string empty = dir_ + "/empty.jsonl";
    WriteFile(empty, "");
    const std::string folder = dir_ + "/folder";
    fs::create_directory(folder);
    struct Case {
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {fifo, "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {"/dev/null", "is not a regular file"},
        {folder, "is not a regular file"},
        {empty, "holds no calls"},
        {nested, "line 1: nests deeper than 4 levels"},
        {oneLine, "line 1: longer than 1048576 bytes"},
        {huge, "is larger than a recording may be (268435456 bytes)"},
        {atLimit, "line 2: longer than 1048576 bytes"},
    };
    const std::vector<std::string> known = {"fifo.jsonl", "nested.jsonl",   "one-line.jsonl",
                                            "huge.jsonl", "at-limit.jsonl", "empty.jsonl",
                                            "folder"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ProgramResult run = RunProgramProcess(
            TAVRIN_CONSOLE_PROGRAM, {{"/s"}, Settings(dir_, "replay=" + c.path), dir_, ""},
            std::chrono::seconds(30));
        EXPECT_EQ(run.status, kBadScenarioStatus) << "signal " << run.signal;
        EXPECT_EQ(run.err.rfind("tavrin-upgrade: TAVRIN_EMU: key 'replay': ", 0), 0u)
            << run.err.substr(0, 300);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err.substr(0, 300);
        EXPECT_LT(run.err.size(), 400u);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(OtherFiles(dir_, known), std::vector<std::string>{}) << "no log, nothing started";
    }
}

// A second copy started with the same TAVRIN_RECORD (a double click) is
// refused by the lock and leaves the running copy's recording whole.
TEST_F(RecordProgram, ASecondCopyLeavesTheRunningCopysRecordingWhole) {
    const std::string recording = dir_ + "/run.jsonl";
    ProgramProcess first(TAVRIN_CONSOLE_PROGRAM,
                         {{}, Settings(dir_, "firmware=01001B59", recording), dir_, ""});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.WaitForOutput("[input] type"));  // the dialog is up: calls recorded
    const std::string before = ReadFile(recording);
    ASSERT_FALSE(before.empty());

    const ProgramResult second = RunProgramProcess(
        TAVRIN_CONSOLE_PROGRAM, {{"/s"}, Settings(dir_, "firmware=01001B59", recording), dir_, ""});
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.out.find("Another copy of the firmware upgrade is already running"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(ReadFile(recording), before);

    first.Type("upgrade\nno\n");  // the same version: asked, and refused
    const ProgramResult firstRun = first.Finish();
    EXPECT_EQ(firstRun.status, 0) << firstRun.err;
    const std::string text = ReadFile(recording);
    EXPECT_EQ(text.rfind(before, 0), 0u);
    EXPECT_EQ(text.find('\0'), std::string::npos);

    // and the recording is the whole run: it replays with the same answers
    const std::string answers = dir_ + "/answers.txt";
    WriteFile(answers, "upgrade\nno\n");
    const ProgramResult replayed = RunProgramProcess(
        TAVRIN_CONSOLE_PROGRAM, {{}, Settings(dir_, "replay=" + recording), dir_, answers});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.err, "");
}

// A recording path that can never work is refused before the run: nothing
// waits for a FIFO's reader, the log and the replayed file stay what they are.
TEST_F(RecordProgram, ARecordingPathThatCanNeverWorkEndsWith64BeforeTheRun) {
    const std::string replayed = dir_ + "/same.jsonl";
    std::string err;
    ASSERT_EQ(Run({"/s"}, {"TAVRIN_EMU=firmware=01001B59", "TAVRIN_RECORD=" + replayed}, &err), 1)
        << err;
    const std::string recorded = ReadFile(replayed);
    const std::string fifo = dir_ + "/fifo.jsonl";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string trace = "firmware=01001B58;trace=" + dir_ + "/trace.jsonl";
    ASSERT_EQ(symlink("trace.jsonl", (dir_ + "/link.jsonl").c_str()), 0);  // the trace, once made
    struct Case {
        std::string emu;
        std::string record;
        const char* says;
    };
    const Case cases[] = {
        {"transport=none", fifo, "is not a regular file"},
        {"transport=none", "/dev/full", "is not a regular file"},
        {"transport=none", "Upgrade-20261217-113000.log", "is named as the diagnostic log"},
        {"replay=" + replayed, replayed, "is the recording being replayed"},
        {"replay=" + replayed, dir_ + "/./same.jsonl", "is the recording being replayed"},
        {"transport=none", dir_ + "/missing/run.jsonl", "is in a folder that does not exist"},
        {"firmware=01001B58;state=" + dir_ + "/tavrin.state", dir_ + "/./tavrin.state",
         "is the emulator's state file"},
        {trace, dir_ + "/./trace.jsonl", "is the emulator's trace file"},
        {trace, dir_ + "/link.jsonl", "is the emulator's trace file"},
        // a folder that is there but takes no file, for root too
        {"transport=none", "/proc/x.jsonl", "cannot be made (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        const ProgramResult run = RunProgramProcess(
            TAVRIN_CONSOLE_PROGRAM, {{"/s"}, Settings(dir_, c.emu, c.record), dir_, ""},
            std::chrono::seconds(30));
        EXPECT_EQ(run.status, kBadScenarioStatus) << "signal " << run.signal;
        EXPECT_EQ(run.err.rfind("tavrin-upgrade: TAVRIN_RECORD: '", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(OtherFiles(dir_, {"same.jsonl", "fifo.jsonl", "stderr.txt", "tavrin.state",
                                    "trace.jsonl", "link.jsonl"}),
                  std::vector<std::string>{});
        EXPECT_EQ(ReadFile(replayed), recorded);
    }
    EXPECT_EQ(ReadFile(dir_ + "/tavrin.state"), "01001B58\n");
    EXPECT_EQ(ReadFile(dir_ + "/trace.jsonl"), "");
    EXPECT_FALSE(fs::exists("/proc/x.jsonl"));
}

// A current folder removed under the program takes no file at all: a
// recording named in it is refused before the run, like any other that could
// never be made.
TEST_F(RecordProgram, ARecordingInARemovedCurrentFolderEndsWith64) {
    fs::create_directory(dir_ + "/gone");
    ProgramSetup setup;
    setup.arguments = {"-c", "cd gone && rmdir ../gone && exec \"$0\" /s",
                       TAVRIN_CONSOLE_PROGRAM};
    setup.settings = Settings(dir_, "transport=none", "run.jsonl");
    setup.folder = dir_;
    const ProgramResult run = RunProgramProcess("/bin/sh", setup, std::chrono::seconds(30));
    EXPECT_EQ(run.status, kBadScenarioStatus) << run.err;
    EXPECT_EQ(run.err,
              "tavrin-upgrade: TAVRIN_RECORD: 'run.jsonl' cannot be made (No such file or "
              "directory)\n");
    EXPECT_EQ(OtherFiles(dir_, {}), std::vector<std::string>{});
}

// A recording cut by a full disk replays up to its cut: the program says
// where on standard error and names the calls beyond it as a difference.
TEST_F(RecordProgram, ACutRecordingIsNamedAndReplaysUpToItsCut) {
    const std::string recording = dir_ + "/same.jsonl";
    std::string err;
    ASSERT_EQ(Run({"/s"}, {"TAVRIN_EMU=firmware=01001B59", "TAVRIN_RECORD=" + recording}, &err), 1)
        << err;
    const std::string text = ReadFile(recording);
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    WriteFile(recording, text.substr(0, text.size() - 20));

    const ProgramResult run = RunProgramProcess(
        TAVRIN_CONSOLE_PROGRAM, {{"/s"}, Settings(dir_, "replay=" + recording), dir_, ""});
    EXPECT_EQ(run.status, kReplayDifferStatus);
    EXPECT_NE(run.err.find("tavrin-upgrade: replay: line " + std::to_string(lines) +
                           " of the recording is cut short"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the recording ends after " + std::to_string(lines - 1) +
                           " calls (cut short at line " + std::to_string(lines) + ")"),
              std::string::npos)
        << run.err;
}

// The difference keeps its own line breaks; only bytes from the recording or
// the run are escaped.
TEST_F(RecordProgram, TheDifferenceMessageBreaksItsLines) {
    const std::string recording = dir_ + "/same.jsonl";
    std::string err;
    ASSERT_EQ(Run({"/s"}, {"TAVRIN_EMU=firmware=01001B59", "TAVRIN_RECORD=" + recording}, &err), 1)
        << err;
    EXPECT_EQ(Run({"/s", "/f"}, {"TAVRIN_EMU=replay=" + recording}, &err), kReplayDifferStatus);
    EXPECT_NE(err.find("\n  recorded: close"), std::string::npos) << err;
    EXPECT_NE(err.find("\n  asked:    processes"), std::string::npos) << err;
    EXPECT_EQ(err.find("\\x0A"), std::string::npos) << err;
}

#else  // TAVRIN_CONSOLE_PROGRAM

// Said in the results rather than compiled to nothing: a build without the
// program must not read as one whose program passed.
TEST(RecordProgram, NeedsTheTerminalProgram) {
    GTEST_SKIP() << "tavrin-upgrade is not built here (no programs/linux/main.cpp), so "
                    "recording and replay through the program is not tested";
}

#endif  // TAVRIN_CONSOLE_PROGRAM

}  // namespace
}  // namespace tavrin
