// An exception out of the upgrade worker's run (the process list, a text, a
// progress sink that cannot get its memory) ends the run as one out of the
// dialog does: exit code -1, its log line, the log kept; never
// std::terminate from the worker thread.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ui_fixture.h"
#include "doubles/stand_ins.h"
#include "platform/result_codes.h"
#include "res/resource_ids.h"

namespace tavrin {
namespace {

// The rig's platform with `processes` in place of the emulator's list.
void UseProcessList(UiRig& rig, ProcessList& processes) {
    rig.platform.reset(
        new Platform{{rig.clock, *rig.io, *rig.devices, processes},
                     {rig.logFiles, rig.processHost, *rig.resources, rig.ui}});
}

// What every such run leaves: -1, the line start-up writes for an exception
// out of the dialog, the worker over before start-up goes on, the log kept.
void ExpectContained(UiRig& rig, std::int32_t exitCode, const std::string& line) {
    EXPECT_EQ(exitCode, ResultRunAborted);
    const std::string log = rig.AppLog();
    EXPECT_EQ(Occurrences(log, line), 1u) << log;
    const std::size_t workerDone = log.find("CFlashDlg::FlashFirmwareThreadProc - Done");
    ASSERT_NE(workerDone, std::string::npos) << log;
    EXPECT_LT(workerDone, log.find(line));
    EXPECT_LT(log.find(line), log.find("CFlashApp::ExitInstance - Done"));
    EXPECT_EQ(Occurrences(log, "Abort with Error Code"), 0u);
    EXPECT_EQ(Occurrences(log, "Complete with Return Code"), 0u);
    EXPECT_TRUE(rig.AppLogKept());
    EXPECT_EQ(rig.emulator->OpenHandleCount(), 0u);
}

TEST(UiWorkerFailureTest, AThrowingProcessListEndsASilentRunLikeTheDialogsOwnException) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* line;
    };
    const Case cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); },
         "CFlashApp::InitInstance - exception: std::bad_alloc"},
        {"length_error", [] { throw std::length_error("vector::reserve"); },
         "CFlashApp::InitInstance - exception: vector::reserve"},
        {"other", [] { throw 42; }, "CFlashApp::InitInstance - unknown exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* mode : {"/s", "/p"}) {
            SCOPED_TRACE(mode);
            UiRig rig("firmware=01001B58");
            ThrowingProcessList processes(c.raise);
            UseProcessList(rig, processes);
            const std::int32_t exitCode = rig.RunApp({mode});
            EXPECT_EQ(processes.calls.load(), 1);
            ExpectContained(rig, exitCode, c.line);
            EXPECT_EQ(CountOp(rig.Requests(), "start"), 0u);  // thrown before the device
        }
    }
}

TEST(UiWorkerFailureTest, AThrowingProcessListEndsAnInteractiveRun) {
    UiRig rig("firmware=01001B58");
    ThrowingProcessList processes;
    UseProcessList(rig, processes);
    rig.ui.AfterInit(FakeUi::PressUpgrade());
    ExpectContained(rig, rig.RunApp({}), "CFlashApp::InitInstance - exception: std::bad_alloc");
    EXPECT_TRUE(rig.ui.Boxes().empty());
}

// Mid-run, once both buttons are disabled and nobody can close the dialog:
// the run ends it itself.
TEST(UiWorkerFailureTest, ATextThatCannotBeHadMidRunEndsTheInteractiveDialog) {
    UiRig rig("firmware=01001B58");
    rig.resources->RaiseOnText(IDS_UPGRADING, [] { throw std::bad_alloc(); });
    rig.ui.AfterInit(FakeUi::PressUpgrade());
    ExpectContained(rig, rig.RunApp({}), "CFlashApp::InitInstance - exception: std::bad_alloc");
    EXPECT_FALSE(rig.ui.Enabled(ViewButton::Close));
    const std::vector<TracedRequest> requests = rig.Requests();
    EXPECT_EQ(CountOp(requests, "start"), 1u);
    EXPECT_EQ(CountOp(requests, "data"), 0u);
}

}  // namespace
}  // namespace tavrin
