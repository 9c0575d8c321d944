// The emulator-backed run that the Linux console program and
// TavrinUpgradeEmu.exe share: what ends it before any host exists, the
// scenario's lock, the recording, and the replay's verdict.
#include "programs/emulated_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/flash_app.h"
#include "doubles/memory_log_files.h"
#include "emulator/virtual_clock.h"
#include "log/diagnostic_log.h"
#include "platform/result_codes.h"
#include "support/fake_ui.h"
#include "support/program_resources.h"
#include "support/test_files.h"

namespace tavrin {
namespace {

// Remembers the single-instance locks asked for. A lock already held makes
// the run end at start-up with its box, before any dialog.
class LockRecordingProcessHost : public ProcessHost {
  public:
    explicit LockRecordingProcessHost(bool held) : held_(held) {}
    void RaisePriority() override {}
    bool CreateSingleInstanceMutex(const std::string& name, bool* alreadyExists) override {
        names.push_back(name);
        *alreadyExists = held_;
        return true;
    }
    std::vector<std::string> names;

  private:
    const bool held_;
};

// The program's side of one run: its host, and what it was told.
class ProgramSide {
  public:
    explicit ProgramSide(bool lockHeld) : process(lockHeld) {}

    int Run(const std::string& scenario, const std::string& recordPath = "",
            std::vector<std::string> arguments = {}) {
        const EmulatedRunMessages messages{
            [this](const std::string& text) { refusals.push_back(text); },
            [this](const std::string& text) { notes.push_back(text); }};
        return RunEmulatedProgram(
            {scenario, recordPath, std::move(arguments)}, realClock, messages,
            [this](const RunOnHost& run) {
                ++hosts;
                return static_cast<int>(
                    run(HostSide{logFiles, process, *resources, ui}, MakeFlashDialog));
            });
    }

    VirtualClock realClock;  // stands in for the real one: clock=real costs nothing
    LockRecordingProcessHost process;
    MemoryLogFileSystem logFiles;
    std::unique_ptr<Resources> resources = MakeProgramResources();
    FakeUi ui;
    std::vector<std::string> refusals;
    std::vector<std::string> notes;
    int hosts = 0;
};

const std::string kKeptRecording =
    std::string(TAVRIN_RECORDINGS_DIR) + "/failed_chunk_legacy.jsonl";

TEST(EmulatedRun, TheScenariosLockNamesTheRunsSingleInstanceLock) {
    const struct {
        std::string scenario;
        std::string lock;
    } rows[] = {
        {"", kSingleInstanceMutexName},
        {"transport=avstream", kSingleInstanceMutexName},
        {"lock=tavrin-emulated-run-test", "tavrin-emulated-run-test"},
        {"transport=none;lock=Local\\another name", "Local\\another name"},
        {"replay=" + kKeptRecording + ";lock=tavrin-replay-lock", "tavrin-replay-lock"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scenario);
        ProgramSide program(true);
        program.Run(row.scenario);
        EXPECT_EQ(program.process.names, std::vector<std::string>{row.lock});
        // The copy that finds the lock taken says so and runs no dialog.
        EXPECT_EQ(program.ui.Boxes().size(), 1u);
        EXPECT_EQ(program.ui.DialogRuns(), 0);
        EXPECT_TRUE(program.refusals.empty());
    }
}

TEST(EmulatedRun, AWrongScenarioOrRecordingEndsWith64BeforeAnyHost) {
    const std::string folder = FreshTestPath("emulated_run_", "files");
    std::filesystem::create_directories(folder);
    const struct {
        std::string scenario;
        std::string recordPath;
        std::string refusal;  // a part of what the program is told
    } rows[] = {
        {"transport=serial", "", "transport"},
        {"fail=data@x", "", "fail"},
        {"", folder + "/Upgrade-20261217-113000.log", "is named as the diagnostic log"},
        {"", folder, "is not a regular file"},
        {"replay=" + kKeptRecording, kKeptRecording, "is the recording being replayed"},
        {"", folder + "/missing/run.jsonl", "is in a folder that does not exist"},
        {"state=" + folder + "/tavrin.state", folder + "/./tavrin.state",
         "is the emulator's state file"},
        {"lock=tavrin\\test", "", "key 'lock'"},
        {"lock=Global\\" + std::string(254, 'x'), "", "key 'lock'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scenario + " / " + row.recordPath);
        ProgramSide program(false);
        EXPECT_EQ(program.Run(row.scenario, row.recordPath), kBadScenarioStatus);
        EXPECT_EQ(program.hosts, 0);
        ASSERT_EQ(program.refusals.size(), 1u);
        EXPECT_NE(program.refusals[0].find(row.refusal), std::string::npos) << program.refusals[0];
        EXPECT_TRUE(program.notes.empty());
    }
}

TEST(EmulatedRun, ARunThatDiffersFromTheReplayedRecordingEndsWith65) {
    ProgramSide program(true);  // ends at start-up: none of the recorded calls is made
    EXPECT_EQ(program.Run("replay=" + kKeptRecording), kReplayDifferStatus);
    EXPECT_EQ(program.hosts, 1);
    ASSERT_EQ(program.notes.size(), 1u);
    EXPECT_FALSE(program.notes[0].empty());
}

TEST(EmulatedRun, ARunEndsWithTheHostsStatusAndIsRecordedWhenAsked) {
    const std::string path = FreshTestPath("emulated_run_", "run.jsonl");
    ProgramSide program(false);
    EXPECT_EQ(program.Run("transport=none", path, {"/s"}), static_cast<int>(ResultNoDevice));
    EXPECT_EQ(program.hosts, 1);
    EXPECT_EQ(ReadFile(path).rfind(R"({"op":"open",)", 0), 0u) << ReadFile(path);
    EXPECT_TRUE(program.refusals.empty());
    EXPECT_TRUE(program.notes.empty());
}

}  // namespace
}  // namespace tavrin
