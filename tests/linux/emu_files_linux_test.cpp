// The emulator's state and trace files against what only a POSIX system can
// put in their place: a FIFO, a device, a file that stops taking bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/firmware_store.h"
#include "emulator/scenario.h"
#include "other_process.h"
#include "support/test_files.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class EmuFilesLinux : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavrin-emu-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};


// Builds the emulator of `text` in a child process, so that a start that
// blocks shows as a failure instead of hanging the test. 0: built; 1: refused
// with an error naming `key`; 2: refused otherwise; -1: did not end.
int BuildInChild(const std::string& text, const char* key) {
    return RunInOtherProcess([&] {
        alarm(10);
        Scenario scenario;
        std::string error;
        if (!ParseScenario(text, &scenario, &error)) return 2;
        VirtualClock clock;
        if (Emulator::Create(scenario, clock, &error) != nullptr) return 0;
        return error.find(std::string("'") + key + "'") != std::string::npos &&
                       error.find("not a regular file") != std::string::npos
                   ? 1
                   : 2;
    });
}

TEST_F(EmuFilesLinux, StateOrTraceThatIsNotARegularFileIsAScenarioError) {
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(fifo.c_str(), Path("link-to-fifo").c_str()), 0);
    struct Case {
        std::string text;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"state=" + fifo, "state"},
        {"trace=" + fifo, "trace"},
        {"trace=" + Path("link-to-fifo"), "trace"},
        {"state=/dev/null", "state"},
        {"trace=/dev/null", "trace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BuildInChild(c.text, c.key), 1);
    }
    // A regular file, and one that does not exist yet, are fine.
    EXPECT_EQ(BuildInChild("trace=" + Path("trace.jsonl") + ";state=" + Path("state"), "trace"),
              0);
}

TEST_F(EmuFilesLinux, ATraceThatCannotBeWrittenIsReportedOnceAndGetsNoPartLines) {
    const std::string trace = Path("trace.jsonl");
    // A pipe, not a file: the size limit below would stop a file too.
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const int status = RunInOtherProcess([&] {
        if (dup2(errors[1], STDERR_FILENO) < 0) return 3;
        Scenario scenario;
        std::string error;
        if (!ParseScenario("trace=" + trace, &scenario, &error)) return 4;
        VirtualClock clock;
        auto emulator = Emulator::Create(scenario, clock, &error);
        if (emulator == nullptr) return 5;
        // The file may grow no further: every later write fails (EFBIG).
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{0, 0};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 6;
        for (int i = 0; i < 5; ++i) emulator->io().Open("\\\\.\\oxusb");
        return 0;
    });
    close(errors[1]);
    std::string reported;
    char buffer[512];
    for (ssize_t got; (got = read(errors[0], buffer, sizeof buffer)) > 0;)
        reported.append(buffer, static_cast<std::size_t>(got));
    close(errors[0]);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(reported,
              "TAVRIN_EMU: key 'trace': cannot write to \"" + trace + "\"; the trace stops here\n");
    EXPECT_EQ(ReadFile(trace), "");
}

// The state file is replaced whole: a save that cannot be written (here the
// file-size limit stops it after four bytes) leaves the old version, and no
// half-written file beside it.
TEST_F(EmuFilesLinux, AStateSaveThatFailsLeavesTheOldVersion) {
    const std::string state = Path("tavrin.state");
    WriteFile(state, "01001B58\n");
    const int status = RunInOtherProcess([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4, 4};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 6;
        FirmwareStore(state).Save(0x01031B59);
        return 0;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ReadFile(state), "01001B58\n");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"tavrin.state"});

    FirmwareStore(state).Save(0x01031B59);
    EXPECT_EQ(ReadFile(state), "01031B59\n");
}

// A run that reads the state while another saves it finds a whole version,
// the old one or the new one, every time.
TEST_F(EmuFilesLinux, AStateReadWhileItIsSavedHoldsAWholeVersion) {
    const std::string state = Path("tavrin.state");
    FirmwareStore(state).Save(0x01001B58);
    std::atomic<bool> saving{true};
    std::thread saver([&] {
        FirmwareStore store(state);
        for (std::uint32_t i = 0; i < 100; ++i) store.Save(0x01001B58 + (i & 1));
        saving = false;
    });
    int reads = 0;
    std::vector<std::string> errors;
    while (saving) {
        std::uint32_t version = 0;
        std::string error;
        ++reads;
        if (!FirmwareStore(state).Load(&version, &error)) errors.push_back(error);
    }
    saver.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(errors, std::vector<std::string>{});
}

}  // namespace
}  // namespace tavrin
