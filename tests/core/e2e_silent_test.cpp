// The whole program in silent and progress mode on the emulated Tavrin: every
// outcome an installer can see, on both transports, with the log file kept
// exactly when the exit code is negative and the device requests the run made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/silent_outcomes.h"
#include "core/ui_fixture.h"
#include "platform/result_codes.h"
#include "record/recording_format.h"

namespace tavrin {
namespace {

std::string Hex(std::int32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(code));
    return text;
}

class E2eSilentTest : public ::testing::TestWithParam<SilentRun> {};

TEST_P(E2eSilentTest, ExitCodeLogAndDeviceRequests) {
    const SilentRow& row = GetParam().row;
    UiRig rig(GetParam().scenario);
    if (row.missingImage) rig.resources->MissImage(ImageResource::Status::NotFound, 1814);
    if (row.damagedImage) rig.resources->DamageImage();

    EXPECT_EQ(rig.RunApp({row.mode}), row.exitCode);

    const std::string log = rig.AppLog();
    const std::string outcome = row.upgradeCompleted
                                    ? "Complete with Return Code = 0x" + Hex(row.exitCode) + "\n"
                                    : "Abort with Error Code = 0x" + Hex(row.exitCode) + "\n";
    EXPECT_EQ(Occurrences(log, outcome), 1u) << outcome;
    EXPECT_EQ(rig.AppLogKept(), row.exitCode < 0);
    // the image is judged damaged exactly when it is
    EXPECT_EQ(Occurrences(log, "FW Resource damaged! "), row.damagedImage ? 1u : 0u);
    EXPECT_TRUE(rig.ui.ControlChanges().empty());
    EXPECT_TRUE(rig.ui.Boxes().empty());
    ExpectTraceShape(rig.Requests(), row.trace);
    // start-up went on only after the worker had ended
    const std::size_t workerDone = log.find("CFlashDlg::FlashFirmwareThreadProc - Done");
    if (workerDone != std::string::npos) {
        EXPECT_LT(workerDone, log.find("CFlashApp::InitInstance - Done"));
    }
    EXPECT_EQ(rig.emulator->OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(E2e, E2eSilentTest,
                         ::testing::ValuesIn(SilentRunsFor(SilentRunner::EndToEnd)),
                         [](const ::testing::TestParamInfo<SilentRun>& info) {
                             return info.param.name;
                         });

// The one case table is whole: every line reads, and every runner has its
// rows (a runner that lost its list would run nothing and pass).
TEST(SilentOutcomesTable, ReadsWholeAndEveryRunnerHasRows) {
    EXPECT_TRUE(SilentTableFaults().empty()) << ::testing::PrintToString(SilentTableFaults());
    for (const SilentRunner runner : {SilentRunner::EndToEnd, SilentRunner::Console,
                                      SilentRunner::Replay, SilentRunner::Product})
        EXPECT_FALSE(SilentRunsFor(runner).empty()) << static_cast<int>(runner);
    // every code a silent run can end with (platform/result_codes.h) is in
    // it, and no other
    for (const ResultCodeRow& code : kResultCodes) {
        bool found = false;
        for (const SilentRun& run : SilentRunsFor(SilentRunner::EndToEnd))
            found |= run.row.exitCode == code.code;
        EXPECT_EQ(found, code.endsSilentRuns) << code.name;
    }
    for (const SilentRow& row : SilentRows()) {
        const ResultCodeRow* code = FindResultCode(row.exitCode);
        EXPECT_TRUE(code != nullptr && code->endsSilentRuns)
            << row.name << std::hex << " " << row.exitCode;
    }
}

// The driver comes back but the device cannot be asked: the failed request
// shows no box, and the upgrade still ends with its own code.
TEST(E2eSilentTest, DeviceUnreadableAfterTheReloadShowsNoBox) {
    for (const char* scenario : {
             "transport=legacy;fail=info@3",    // the information query after the reload
             "transport=avstream;fail=info@5",  // the filter's answer, the first request after it
         }) {
        SCOPED_TRACE(scenario);
        UiRig rig(std::string("firmware=01001B58;") + scenario);
        EXPECT_EQ(rig.RunApp({"/s"}), ResultSuccess);
        EXPECT_TRUE(rig.ui.Boxes().empty());
        EXPECT_EQ(
            Occurrences(rig.AppLog(), "HandleDeviceArrival() - device information not read\n"), 1u);
    }
}

TEST(E2eSilentTest, SameVersionWritesNothingAndDeletesTheLog) {
    UiRig rig("firmware=01001B59");
    EXPECT_EQ(rig.RunApp({"/s"}), ResultSameVersion);
    EXPECT_EQ(rig.emulator->RequestCount(RequestKind::Start), 0u);
    EXPECT_EQ(rig.emulator->RequestCount(RequestKind::Data), 0u);
    EXPECT_FALSE(rig.AppLogKept());
    EXPECT_EQ(rig.emulator->FirmwareVersion(), 0x01001B59u);
}

TEST(E2eSilentTest, UpgradeLeavesTheCarriedFirmwareInTheDevice) {
    UiRig rig("firmware=01021B58");
    EXPECT_EQ(rig.RunApp({"/s"}), ResultSuccess);
    EXPECT_EQ(rig.emulator->LastCompletion(), Completion::Applied);
    EXPECT_EQ(rig.emulator->FirmwareVersion(), kCarriedFirmware);
    EXPECT_EQ(rig.emulator->BytesReceived(), CarriedImageSize());
    EXPECT_EQ(Occurrences(rig.AppLog(), "Current File Version : 1.0.131025\n"), 1u);
}

TEST(E2eSilentTest, WithoutCheckANewerDeviceIsUpgraded) {
    UiRig rig("firmware=01001B5A");
    EXPECT_EQ(rig.RunApp({"/s", "/f"}), ResultSuccess);
    EXPECT_EQ(rig.emulator->FirmwareVersion(), kCarriedFirmware);
}

// --- AVStream SET replies as a kernel-streaming driver may leave them ------------------

// The run's requests, each by what it asked (its answer fields left out).
std::vector<std::string> AskedRequests(UiRig& rig) {
    std::vector<std::string> asked;
    for (const std::string& line : rig.emulator->TraceLines()) {
        rec::Json call = rec::Json::parse(line);
        for (const char* answer : {"ok", "error", "returned", "out", "area"}) call.erase(answer);
        asked.push_back(call.dump());
    }
    return asked;
}

// The filter writes the words of a start, data or stop request in full but
// reports fewer bytes, or none: the upgrade goes as with full replies.
TEST(E2eSilentTest, AvStreamSetRepliesReportingFewerBytesStillUpgrade) {
    UiRig plain("transport=avstream;firmware=01001B58");
    ASSERT_EQ(plain.RunApp({"/s"}), ResultSuccess);
    const std::vector<std::string> expected = AskedRequests(plain);
    ASSERT_GT(CountOp(plain.Requests(), "data"), 0u);

    for (const char* returned : {"0", "3", "7"}) {
        SCOPED_TRACE(returned);
        UiRig rig(std::string("transport=avstream;firmware=01001B58;set_returned=") + returned);
        EXPECT_EQ(rig.RunApp({"/s"}), ResultSuccess);
        EXPECT_EQ(AskedRequests(rig), expected);
        EXPECT_EQ(rig.emulator->FirmwareVersion(), kCarriedFirmware);
        EXPECT_FALSE(rig.AppLogKept());
    }
}

// A SET whose reply area the filter never writes reads as its preset: a
// start never accepted, a chunk never taken, a stop logged with status 1.
TEST(E2eSilentTest, AvStreamSetRepliesNeverWrittenReadAsTheirPresets) {
    struct Row {
        const char* unwritten;
        std::int32_t exitCode;
        TraceShape trace;
        const char* logLine;
    };
    const Row rows[] = {
        {"start",
         ResultStartFailed,
         {TraceShape::StartRefused, 6},
         "KVPROPERTY_FWUpgrade_Start status[0] = [-1] status[1]=[0]\n"},
        {"data", ResultWriteFailed, {TraceShape::Aborted, 1}, "WriteFWData- 64 size status[-1]\n"},
        {"stop",
         ResultSuccess,
         {TraceShape::Completed},
         "KVPROPERTY_FWUpgrade_Stop OK status = [1]\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.unwritten);
        UiRig rig(std::string("transport=avstream;firmware=01001B58;set_unwritten=") +
                  row.unwritten);
        EXPECT_EQ(rig.RunApp({"/s"}), row.exitCode);
        const std::vector<TracedRequest> requests = rig.Requests();
        if (row.trace.kind == TraceShape::Aborted) {
            // the trace cannot show the failed chunk's word: nothing was written
            EXPECT_EQ(CountOp(requests, "data"), 1u);
            EXPECT_EQ(CountOp(requests, "stop"), 0u);
            EXPECT_EQ(FindOp(requests, "abort"), FindOp(requests, "data") + 1);
        } else {
            ExpectTraceShape(requests, row.trace);
        }
        const std::string log = rig.AppLog();
        EXPECT_EQ(Occurrences(log, row.logLine),
                  row.trace.kind == TraceShape::StartRefused ? 6u : 1u)
            << log;
        EXPECT_EQ(rig.AppLogKept(), row.exitCode < 0);
    }
}

// --- closing the visible silent dialog while the upgrade runs --------------------------

struct MidRunClose {
    const char* name;
    const char* scenario;
    std::vector<std::string> arguments;
    std::int32_t exitCode;
    Completion stop;
};

class E2eSilentCloseTest : public ::testing::TestWithParam<MidRunClose> {};

// Close, Escape and the close box all reach OnCancel: while the worker writes,
// the request is logged and ignored, and the run ends with its own outcome.
TEST_P(E2eSilentCloseTest, CloseIsIgnoredAndTheRunEndsWithItsOwnOutcome) {
    const MidRunClose& c = GetParam();
    UiRig rig(c.scenario);
    rig.io->HoldAfterData(10);
    rig.ui.When([&rig] { return rig.io->Holding(); },
                [&rig](MainViewEvents& handler) {
                    handler.OnCancel();
                    handler.OnCancel();
                    rig.io->Release();  // the worker goes on only after both requests
                });

    EXPECT_EQ(rig.RunApp(c.arguments), c.exitCode);

    EXPECT_EQ(rig.emulator->LastCompletion(), c.stop);  // the run went to its end
    const std::string log = rig.AppLog();
    EXPECT_EQ(Occurrences(log, "OnCancel - upgrade running, request ignored\n"), 2u);
    const std::size_t workerDone = log.find("CFlashDlg::FlashFirmwareThreadProc - Done");
    const std::size_t startUpDone = log.find("CFlashApp::InitInstance - Done");
    ASSERT_NE(workerDone, std::string::npos);
    EXPECT_LT(workerDone, startUpDone);
    EXPECT_EQ(rig.AppLogKept(), c.exitCode < 0);
    EXPECT_EQ(rig.emulator->OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, E2eSilentCloseTest,
    ::testing::Values(
        MidRunClose{"Completes", "firmware=01001B58", {"/s"}, ResultSuccess, Completion::Applied},
        // a failure after the close is the run's outcome, not a success
        MidRunClose{"FailsLater",
                    "transport=legacy;firmware=01001B58;fail=data@20",
                    {"/s"},
                    ResultWriteFailed,
                    Completion::None},
        MidRunClose{"ProgressFailsLater",
                    "firmware=01001B58;fail=data@20",
                    {"/p"},
                    ResultWriteFailed,
                    Completion::None},
        MidRunClose{"DriverNeverBack",
                    "firmware=01001B58;reload=never",
                    {"/s"},
                    ResultDriverNotLoaded,
                    Completion::Applied}),
    [](const ::testing::TestParamInfo<MidRunClose>& info) { return info.param.name; });

// --- progress mode -----------------------------------------------------------------------

class E2eProgressTest : public ::testing::TestWithParam<const char*> {};

TEST_P(E2eProgressTest, StripShowsTheWritingAndGoesAway) {
    UiRig rig(std::string(GetParam()) + ";firmware=01001B58");
    EXPECT_EQ(rig.RunApp({"/p"}), ResultSuccess);
    const StripRecord strip = rig.ui.Strip();
    EXPECT_EQ(strip.opened, 1);
    EXPECT_EQ(strip.total, CarriedImageChunks(64));
    EXPECT_EQ(strip.steps, CarriedImageChunks(64));
    EXPECT_EQ(strip.calls.back(), "close");
    EXPECT_TRUE(rig.ui.ControlChanges().empty());
    EXPECT_TRUE(rig.ui.Boxes().empty());
}

TEST_P(E2eProgressTest, FailedFirstChunkNeverShowsTheStrip) {
    UiRig rig(std::string(GetParam()) + ";firmware=01001B58;fail=data@1");
    EXPECT_EQ(rig.RunApp({"/p"}), ResultWriteFailed);
    const StripRecord strip = rig.ui.Strip();
    EXPECT_EQ(strip.opened, 1);
    EXPECT_EQ(strip.steps, 0u);
    EXPECT_EQ(std::count(strip.calls.begin(), strip.calls.end(), "step"), 0);
    EXPECT_EQ(strip.calls.back(), "close");  // taken down by the run itself
    EXPECT_TRUE(rig.AppLogKept());
}

INSTANTIATE_TEST_SUITE_P(E2e, E2eProgressTest,
                         ::testing::Values("transport=legacy", "transport=avstream"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "transport=legacy" ? "Legacy"
                                                                                  : "AvStream";
                         });

}  // namespace
}  // namespace tavrin
