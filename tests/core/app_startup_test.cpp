// Start-up and exit with a stand-in main dialog: end codes become exit codes,
// the log file is kept exactly when the code is negative, and a second copy
// builds no dialog.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/flash_app.h"
#include "doubles/memory_log_files.h"
#include "doubles/recording_notices.h"
#include "doubles/stand_ins.h"
#include "platform/result_codes.h"
#include "res/resource_ids.h"
#include "support/program_resources.h"
#include "support/scripted_io.h"

namespace tavrin {
namespace {

// What the stand-in dialog saw, kept outside it so it survives its destruction.
struct DialogRecord {
    int constructed = 0;
    int destroyed = 0;
    std::vector<std::string> calls;
    bool silent = false, check = true, progress = false;
};

class StandInDialog : public MainDialog {
  public:
    StandInDialog(DialogRecord& record, int endCode, std::int32_t result, std::int32_t arrival)
        : record_(record), endCode_(endCode), result_(result), arrival_(arrival) {
        ++record_.constructed;
    }
    ~StandInDialog() override {
        ++record_.destroyed;
        record_.calls.push_back("destroyed");
    }
    void SetOptions(bool silent, bool check, bool progress, const char*, std::uint32_t) override {
        record_.silent = silent;
        record_.check = check;
        record_.progress = progress;
        record_.calls.push_back("SetOptions");
    }
    // After a silent upgrade (end code 8) the dialog has run the
    // re-detection, whose code becomes its result.
    int DoModal() override {
        record_.calls.push_back("DoModal");
        if (endCode_ == kEndUpgradeComplete) result_ = arrival_;
        return endCode_;
    }
    std::int32_t GetResultCode() const override { return result_; }

  private:
    DialogRecord& record_;
    int endCode_;
    std::int32_t result_;
    std::int32_t arrival_;
};

const char* const kLogName = "Upgrade-20140305-090703.log";

class AppStartupTest : public ::testing::Test {
  protected:
    AppStartupTest() : clock(MakeLocalTime(2014, 3, 5, 9, 7, 3, 45)) {}

    std::int32_t Run(int endCode, std::int32_t result = 0, std::int32_t arrival = 0,
                     std::vector<std::string> arguments = {"/s"}) {
        DiagnosticLog log(clock, files);
        return RunFlashApp(
            platform, log,
            [&] { return std::make_unique<StandInDialog>(dialog, endCode, result, arrival); },
            std::move(arguments), "Global\\test-mutex");
    }

    std::string Log() { return files.Contents(kLogName); }

    FixedClock clock;
    MemoryLogFileSystem files;
    StandInProcessHost process;
    ListedProcesses processes;  // none
    std::unique_ptr<Resources> resources = MakeProgramResources();
    ScriptedKernelIo io;
    ScriptedDeviceDatabase devices;
    RecordingNotices desktop;
    Platform platform{{clock, io, devices, processes}, {files, process, *resources, desktop}};
    DialogRecord dialog;
};

TEST_F(AppStartupTest, EndCodeThreeMakesResultCodeTheExitCodeAndKeepsLogsOfNegativeCodes) {
    for (const ResultCodeRow& row : kResultCodes) {
        const std::int32_t result = row.code;
        SCOPED_TRACE(row.name);
        if (files.Exists(kLogName)) {
            ASSERT_TRUE(files.DeleteLog(kLogName));  // a fresh run
        }
        EXPECT_EQ(Run(kEndSilentOutcome, result), result);
        EXPECT_EQ(files.Exists(kLogName), result < 0);
        if (result < 0) {
            char line[64];
            std::snprintf(line, sizeof line, "Abort with Error Code = 0x%x\n",
                          static_cast<unsigned>(result));
            std::string stored = line;
            stored.replace(stored.size() - 1, 1, "\r\n\r\r\n");
            EXPECT_NE(Log().find(stored), std::string::npos);
        }
    }
}

TEST_F(AppStartupTest, EndCodeEightTakesTheRedetectionsResult) {
    EXPECT_EQ(Run(kEndUpgradeComplete, ResultStartFailed, 0), 0);
    EXPECT_FALSE(files.Exists(kLogName));
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"SetOptions", "DoModal", "destroyed"}));

    dialog = {};
    EXPECT_EQ(Run(kEndUpgradeComplete, 0, ResultDriverNotLoaded), -1);
    ASSERT_TRUE(files.Exists(kLogName));
    EXPECT_NE(Log().find("Complete with Return Code = 0xffffffff\r\n"), std::string::npos);
}

TEST_F(AppStartupTest, OtherEndCodesLeaveTheExitCodeZero) {
    for (int endCode : {kEndClosed, 1}) {
        SCOPED_TRACE(endCode);
        dialog = {};
        EXPECT_EQ(Run(endCode, ResultWriteFailed, -1), 0);
        EXPECT_FALSE(files.Exists(kLogName));
        EXPECT_EQ(dialog.calls, (std::vector<std::string>{"SetOptions", "DoModal", "destroyed"}));
    }
}

// A main dialog that cannot be made ran nothing: an interactive run ends
// with 0, a silent or progress one with -1 and its log kept, so an
// installer never reads it as an upgrade done.
TEST_F(AppStartupTest, AMainDialogThatCannotBeMadeFailsOnlyASilentRun) {
    struct Case {
        std::vector<std::string> arguments;
        std::int32_t exitCode;
    };
    const Case cases[] = {{{}, 0}, {{"-f"}, 0}, {{"/s"}, ResultRunAborted}, {{"/p"}, ResultRunAborted}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("interactive") : c.arguments[0]);
        if (files.Exists(kLogName)) {
            ASSERT_TRUE(files.DeleteLog(kLogName));
        }
        dialog = {};
        EXPECT_EQ(Run(kDialogNotMade, ResultWriteFailed, -1, c.arguments), c.exitCode);
        EXPECT_EQ(dialog.calls, (std::vector<std::string>{"SetOptions", "DoModal", "destroyed"}));
        EXPECT_EQ(files.Exists(kLogName), c.exitCode < 0);
        if (c.exitCode < 0) {
            EXPECT_NE(Log().find("CFlashApp::InitInstance - the main dialog could not be created\r\n"),
                      std::string::npos);
        }
    }
}

TEST_F(AppStartupTest, WritesTheRunsLinesInOrder) {
    Run(kEndSilentOutcome, ResultNoDevice, 0, {"/s", "-f"});
    EXPECT_TRUE(dialog.silent);
    EXPECT_FALSE(dialog.check);
    EXPECT_FALSE(dialog.progress);

    const std::string p = "[05/03/2014 09:07:03:045] ";
    const std::string end = "\r\n\r\r\n";
    EXPECT_EQ(Log(), p + "Start of Log" + end +                            //
                         p + "CFlashApp::InitInstance" + end +             //
                         p + "ParseParam - lpszParam [s]" + end +          //
                         p + "ParseParam S - SilentMode [1]" + end +       //
                         p + "ParseParam - lpszParam [f]" + end +          //
                         p + "ParseParam F - CheckMode [0]" + end +        //
                         p + "Abort with Error Code = 0x80000001" + end +  //
                         p + "CFlashApp::InitInstance - Done" + end +      //
                         p + "CFlashApp::ExitInstance - Done" + end +      //
                         p + "End of Log" + end);
    EXPECT_EQ(process.calls, (std::vector<std::string>{"priority", "mutex Global\\test-mutex"}));
}

// A copy that finds the lock held, in any mode, and an interactive run whose
// lock cannot be made, show the message, build no dialog and end with 0. A
// silent or progress run whose lock cannot be made ran nothing and knows of
// no other copy: no box, no dialog, no log, and -1.
TEST_F(AppStartupTest, ASecondCopyShowsTheMessageBuildsNoDialogAndEndsWithZero) {
    struct Case {
        bool creatable;  // false: no mutex at all
        std::vector<std::string> arguments;
        std::int32_t exitCode;
        bool box;
    };
    const Case cases[] = {
        {true, {"/s"}, 0, true},
        {true, {"/p"}, 0, true},
        {true, {}, 0, true},
        {false, {}, 0, true},
        {false, {"-f"}, 0, true},
        {false, {"/s"}, ResultRunAborted, false},
        {false, {"/p"}, ResultRunAborted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.creatable ? "taken " : "not creatable ") +
                     (c.arguments.empty() ? "" : c.arguments[0]));
        process.taken = c.creatable;
        process.creatable = c.creatable;
        dialog = {};
        const std::size_t boxesBefore = desktop.Boxes().size();

        EXPECT_EQ(Run(kEndSilentOutcome, ResultNoDevice, 0, c.arguments), c.exitCode);

        EXPECT_EQ(dialog.constructed, 0);
        const auto boxes = desktop.Boxes();
        ASSERT_EQ(boxes.size(), boxesBefore + (c.box ? 1 : 0));
        if (c.box) {
            EXPECT_EQ(boxes.back().text, resources->LoadText(IDS_SECOND_COPY));
            EXPECT_FALSE(boxes.back().caption.has_value());
            EXPECT_EQ(boxes.back().kind, NoticeKind::SystemModal);
            EXPECT_FALSE(boxes.back().question);
        }
        EXPECT_FALSE(files.Exists(kLogName));
        EXPECT_EQ(files.OpenCount(kLogName), 0);
    }
}

TEST_F(AppStartupTest, TheGuardIsTakenBeforeTheLogFileIsOpened) {
    int opensAtMutex = -1;
    process.atMutex = [&] { opensAtMutex = files.OpenCount(kLogName); };
    Run(kEndSilentOutcome, ResultNoDevice);
    EXPECT_EQ(opensAtMutex, 0);
    EXPECT_EQ(files.OpenCount(kLogName), 1);
    EXPECT_EQ(Log().rfind("[05/03/2014 09:07:03:045] Start of Log\r\n", 0), 0u);
}

TEST_F(AppStartupTest, ASecondCopyNeverOpensEmptiesOrDeletesTheLogFileOfItsName) {
    // The running copy started in the same second; its file is not held
    // against writing (as on a platform whose lock the second copy ignores).
    files.SetContents(kLogName, "first copy's lines");
    for (bool creatable : {true, false}) {
        SCOPED_TRACE(creatable);
        process.taken = creatable;
        process.creatable = creatable;
        // A silent run without its lock fails, and leaves the file alone all the same.
        EXPECT_EQ(Run(kEndSilentOutcome, ResultWriteFailed), creatable ? 0 : ResultRunAborted);
        EXPECT_EQ(files.OpenCount(kLogName), 0);
        EXPECT_EQ(Log(), "first copy's lines");
    }
}

TEST_F(AppStartupTest, ACopyThatCannotHaveTheLogFileLeavesTheOtherCopysFileAlone) {
    // Another copy started within the same second holds the file.
    files.SetContents(kLogName, "first copy's lines");
    files.HoldElsewhere(kLogName);
    EXPECT_EQ(Run(kEndSilentOutcome, ResultSameVersion), ResultSameVersion);
    EXPECT_TRUE(files.Exists(kLogName));
    EXPECT_EQ(Log(), "first copy's lines");
}

// A run started in the same second as one whose log stays (an installer
// that retries a failed upgrade at once) takes the name with "-2", "-3" ...
// and deletes only the file it created.
TEST_F(AppStartupTest, ARunInTheSameSecondAsAKeptLogTakesTheNextFreeName) {
    const std::string second = "Upgrade-20140305-090703-2.log";
    const std::string third = "Upgrade-20140305-090703-3.log";
    ASSERT_EQ(Run(kEndSilentOutcome, ResultWriteFailed), ResultWriteFailed);
    const std::string failedLog = Log();
    ASSERT_NE(failedLog.find("Abort with Error Code = 0x80000005"), std::string::npos);

    EXPECT_EQ(Run(kEndSilentOutcome, ResultSuccess), ResultSuccess);  // the retry succeeds
    EXPECT_EQ(Log(), failedLog);
    EXPECT_FALSE(files.Exists(second));

    EXPECT_EQ(Run(kEndSilentOutcome, ResultNoDevice), ResultNoDevice);
    EXPECT_EQ(Run(kEndSilentOutcome, ResultStartFailed), ResultStartFailed);
    EXPECT_EQ(Log(), failedLog);
    EXPECT_NE(files.Contents(second).find("Abort with Error Code = 0x80000001"), std::string::npos);
    EXPECT_NE(files.Contents(third).find("Abort with Error Code = 0x80000006"), std::string::npos);
}

TEST_F(AppStartupTest, WithEveryNameTakenTheRunGoesOnWithoutALogAndDeletesNothing) {
    std::vector<std::string> names = {kLogName};
    for (int n = 2; n <= 99; ++n)
        names.push_back("Upgrade-20140305-090703-" + std::to_string(n) + ".log");
    for (const std::string& name : names) files.SetContents(name, "kept");
    EXPECT_EQ(Run(kEndSilentOutcome, ResultSameVersion), ResultSameVersion);
    for (const std::string& name : names) EXPECT_EQ(files.Contents(name), "kept") << name;
    EXPECT_FALSE(files.Exists("Upgrade-20140305-090703-100.log"));
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"SetOptions", "DoModal", "destroyed"}));
}

// A stand-in dialog whose modal loop ends in an exception.
class ThrowingDialog : public StandInDialog {
  public:
    ThrowingDialog(DialogRecord& record, std::function<void()> raise)
        : StandInDialog(record, kEndSilentOutcome, ResultSuccess, ResultSuccess),
          raise_(std::move(raise)) {}
    int DoModal() override {
        StandInDialog::DoModal();
        raise_();
        return kEndSilentOutcome;
    }

  private:
    std::function<void()> raise_;
};

TEST_F(AppStartupTest, AnExceptionOutOfTheDialogIsLoggedAndEndsWithMinusOneKeepingTheLog) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* logLine;
    };
    const Case cases[] = {
        {"standard", [] { throw std::runtime_error("no more handles"); },
         "CFlashApp::InitInstance - exception: no more handles\r\n"},
        {"other", [] { throw 42; }, "CFlashApp::InitInstance - unknown exception\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (files.Exists(kLogName)) {
            ASSERT_TRUE(files.DeleteLog(kLogName));
        }
        dialog = {};
        DiagnosticLog log(clock, files);
        const std::int32_t exitCode = RunFlashApp(
            platform, log, [&] { return std::make_unique<ThrowingDialog>(dialog, c.raise); },
            {"/s"}, "Global\\test-mutex");
        EXPECT_EQ(exitCode, -1);
        EXPECT_EQ(dialog.destroyed, 1);
        ASSERT_TRUE(files.Exists(kLogName));  // kept, and the exit step closed it
        const std::string text = Log();
        const std::size_t caught = text.find(c.logLine);
        ASSERT_NE(caught, std::string::npos) << text;
        EXPECT_LT(caught, text.find("CFlashApp::ExitInstance - Done"));
        EXPECT_NE(text.find("End of Log"), std::string::npos);
    }
}

}  // namespace
}  // namespace tavrin
