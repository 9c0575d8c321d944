// The console program's side of recording and replay: TAVRIN_RECORD writes a
// recording, TAVRIN_EMU='replay=...' replays it, and a replay that meets a
// different call ends with status 65 and says which call on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_files.h"

extern char** environ;

namespace tavrin {
namespace {

#ifdef TAVRIN_CONSOLE_PROGRAM

namespace fs = std::filesystem;

constexpr int kReplayDifferStatus = 65;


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
        std::vector<std::string> args{TAVRIN_CONSOLE_PROGRAM};
        args.insert(args.end(), arguments.begin(), arguments.end());
        // Every run takes a single-instance lock of the test's own (named
        // after its folder), so other copies of the program never see it.
        std::vector<std::string> env;
        for (const std::string& setting : settings) {
            const bool emu = setting.rfind("TAVRIN_EMU=", 0) == 0;
            env.push_back(emu ? setting + ";lock=" + dir_ : setting);
        }
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "TAVRIN_", 7) != 0) env.push_back(*e);
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string errPath = dir_ + "/stderr.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int out = open("/dev/null", O_WRONLY);
            const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || errFd < 0 || chdir(dir_.c_str()) != 0) _exit(126);
            dup2(in, 0);
            dup2(out, 1);
            dup2(errFd, 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
        *err = ReadFile(errPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_;
};

TEST_F(RecordProgram, ARecordedRunReplaysToItsStatusAndADifferentArgumentEndsWith65) {
    const std::string recording = dir_ + "/same.jsonl";
    std::string err;
    ASSERT_EQ(Run({"/s"}, {"TAVRIN_EMU=firmware=01001B59", "TAVRIN_RECORD=" + recording}, &err),
              1)
        << err;
    ASSERT_NE(ReadFile(recording).find("{\"op\":\"ioctl\""), std::string::npos);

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
    ASSERT_EQ(Run({"/s"}, {"TAVRIN_EMU=replay=" + recording}, &err), 85) << err;  // as recorded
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

    std::ofstream(dir_ + "/cut.jsonl") << "{\"op\":\"open\",\"pa";
    EXPECT_EQ(Run({"/s"}, {"TAVRIN_EMU=replay=" + dir_ + "/cut.jsonl"}, &err), 64);
    EXPECT_NE(err.find("key 'replay'"), std::string::npos) << err;
    EXPECT_NE(err.find("line 1"), std::string::npos) << err;
}

#endif  // TAVRIN_CONSOLE_PROGRAM

}  // namespace
}  // namespace tavrin
