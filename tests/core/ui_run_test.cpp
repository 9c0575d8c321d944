// The upgrade run on the screen: the dialog's progress bar, the progress
// strip of progress mode, and an image that cannot be had. What the run asks
// of the device is tested without a dialog (upgrade_run_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/ui_fixture.h"
#include "platform/result_codes.h"
#include "res/resource_ids.h"
#include "res/texts.h"

namespace tavrin {
namespace {

// Drives an interactive upgrade through the dialog: Upgrade, then Close once
// the run is over.
void RunInteractiveUpgrade(UiRig& rig) {
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(false, true, false, nullptr, 0);
    CFlashDlg* raw = dialog.get();
    rig.ui.AfterInit(FakeUi::PressUpgrade());
    // The Close press waits for the worker to finish, so DoModal returns kEndClosed only through
    // that button. Both hooks have to be set before DoModal, which blocks this thread until the
    // dialog ends.
    rig.ui.When([raw] { return !raw->UpgradeRunning(); }, FakeUi::PressClose());
    EXPECT_EQ(dialog->DoModal(), kEndClosed);
}

TEST(UiRunTest, InteractiveRunFillsTheBarOnceAndShowsEachStep) {
    // The device reports minor 0 and date 0x1B58 (7000). The carried image states minor 0 and date
    // 0x1B59 (7001), so the device counts as older and the upgrade goes ahead.
    UiRig rig("firmware=01001B58");
    RunInteractiveUpgrade(rig);

    // The image is 165,160 bytes: 2,580 whole chunks of 64 and one shorter one make 2,581.
    const std::uint32_t chunks = CarriedImageChunks(64);
    const ProgressState bar = rig.ui.Progress();
    EXPECT_EQ(bar.begins, 1);
    EXPECT_EQ(bar.total, chunks);
    EXPECT_EQ(bar.steps, chunks);  // each one repainted by the view
    EXPECT_EQ(bar.ends, 1);

    // Before the bar begins: both buttons off and text 104, in this order.
    std::vector<std::string> order;
    // Flattens the recorded calls into words, so that one vector comparison checks both their
    // content and their order. Kinds without a case are left out, and only Enable uses the
    // button's name.
    for (const ViewCall& call : rig.ui.ControlChanges()) {
        const char* button = call.button == ViewButton::Upgrade ? "upgrade" : "close";
        switch (call.kind) {
            case ViewCallKind::Enable:
                order.push_back(std::string(button) + (call.enabled ? " on" : " off"));
                break;
            case ViewCallKind::Version:
                order.push_back("version");
                break;
            case ViewCallKind::Status:
                order.push_back("status");
                break;
            case ViewCallKind::BeginProgress:
                order.push_back("begin " + std::to_string(call.total));
                break;
            case ViewCallKind::EndProgress:
                order.push_back("end");
                break;
            default:
                break;
        }
    }
    // The whole list has to match, so an extra, missing or swapped call fails the test. Bar steps
    // are not part of it, which is why "end" directly follows "begin 2581"; the step count is
    // checked above.
    const std::vector<std::string> expected = {
        "upgrade on", "version",  // OnInitDialog
        "close off", "upgrade off", "status",  // writing starts
        "begin " + std::to_string(chunks), "end",
        "status", "upgrade off",  // reloading the driver
        "version", "status", "close on",  // re-detection
        "close on"};
    EXPECT_EQ(order, expected);
    // The list records only that a status was set, not which text, so the final one is checked
    // here.
    EXPECT_EQ(rig.ui.StatusText(), rig.resources->LoadText(IDS_DONE));
}

TEST(UiRunTest, MoreThan65535ChunksFillTheBarOnce) {
    // 165,160 chunks of one byte: a 16-bit range would wrap the bar round.
    UiRig rig("transport=legacy;firmware=01001B58;chunk=1");
    RunInteractiveUpgrade(rig);
    const std::uint32_t chunks = CarriedImageChunks(1);
    // Keeps the test meaningful: should the image ever shrink to 65,535 bytes or fewer, one-byte
    // chunks would no longer exceed 16 bits. At 165,160 a 16-bit range would hold just 34,088.
    ASSERT_GT(chunks, 0xFFFFu);
    const ProgressState bar = rig.ui.Progress();
    EXPECT_EQ(bar.total, chunks);
    EXPECT_EQ(bar.steps, chunks);
    EXPECT_EQ(rig.emulator->RequestCount(RequestKind::Data), chunks);
}

// --- progress mode -----------------------------------------------------------------

// A silent run in progress mode through OnInitDialog; returns once it ended.
std::unique_ptr<CFlashDlg> RunProgressMode(UiRig& rig) {
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(true, true, true, nullptr, 0);
    dialog->OnInitDialog(rig.ui.OpenView());
    EXPECT_TRUE(rig.ui.WaitForEnd());
    // The dialog's end can be seen while the worker is still finishing, so this second wait lets
    // callers read the result, strip and trace once they are settled. The checks are EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(rig.ui.WaitFor([&dialog] { return !dialog->UpgradeRunning(); }));
    return dialog;
}

TEST(UiStripTest, HiddenUntilTheFirstStepSteppedPerChunkThenTakenDown) {
    UiRig rig("firmware=01001B58");
    auto dialog = RunProgressMode(rig);

    EXPECT_EQ(rig.ui.EndCode(), kEndUpgradeComplete);
    const StripRecord strip = rig.ui.Strip();
    EXPECT_EQ(strip.opened, 1);
    const std::uint32_t chunks = CarriedImageChunks(64);
    // The call list holds a single "step" for all 2,581 of them; the number is compared separately
    // through strip.steps.
    const std::vector<std::string> expected = {"open " + std::to_string(chunks), "step", "close"};
    EXPECT_EQ(strip.calls, expected);
    EXPECT_FALSE(strip.visibleAtFirstStep);  // hidden until then
    EXPECT_EQ(strip.steps, chunks);
    EXPECT_TRUE(strip.closed);
    // the worker's window: made, stepped and destroyed on the one thread, not the test's
    ASSERT_EQ(strip.threads.size(), 1u);
    EXPECT_NE(strip.threads[0], std::this_thread::get_id());
    EXPECT_TRUE(rig.ui.ControlChanges().empty());  // still silent on the dialog
}

TEST(UiStripTest, FailedChunkTakesTheStripDown) {
    struct Case {
        const char* scenario;
        std::uint64_t steps;
    };
    // Only chunks the device took move the strip. A failure at data request 1 leaves 0 steps, and
    // a refusal of request 5 leaves 4.
    const Case cases[] = {{"firmware=01001B58;fail=data@1", 0},
                          {"transport=legacy;firmware=01001B58;reject=data@5=3", 4}};
    for (const Case& c : cases) {
        UiRig rig(c.scenario);
        auto dialog = RunProgressMode(rig);
        EXPECT_EQ(dialog->GetResultCode(), ResultWriteFailed) << c.scenario;
        const StripRecord strip = rig.ui.Strip();
        EXPECT_EQ(strip.steps, c.steps) << c.scenario;
        EXPECT_TRUE(strip.closed) << c.scenario;
        EXPECT_FALSE(strip.visible) << c.scenario;
        if (c.steps == 0) {
            // never shown
            EXPECT_EQ(std::count(strip.calls.begin(), strip.calls.end(), "step"), 0);
        }
        const std::vector<TracedRequest> requests = rig.Requests();
        // The failed request comes right after the good ones, and the abort right after that. With
        // 4 steps and the first data request at index d, the failure is at d + 4 and the abort at
        // d + 5. If the trace held neither request, npos plus the offset would differ from npos,
        // so the check would still fail.
        EXPECT_EQ(FindOp(requests, "abort"), FindOp(requests, "data") + c.steps + 1);
    }
}

TEST(UiStripTest, StripThatCannotBeMadeDoesNotStopTheRun) {
    UiRig rig("firmware=01001B58");
    // Has to come before the run, since the worker makes the strip during it.
    rig.ui.FailStripCreation();
    auto dialog = RunProgressMode(rig);
    EXPECT_EQ(rig.ui.EndCode(), kEndUpgradeComplete);
    EXPECT_EQ(rig.ui.Strip().opened, 0);
    EXPECT_EQ(rig.emulator->LastCompletion(), Completion::Applied);
}

// --- the image resource ----------------------------------------------------------

struct MissingImage {
    const char* name;
    ImageResource::Status status;
    // The error code the resource lookup reports; the expected log line repeats it in brackets.
    std::uint32_t lastError;
    const char* logLine;
};

class UiMissingImageTest : public ::testing::TestWithParam<MissingImage> {};

TEST_P(UiMissingImageTest, SilentRunFailsTheUpgrade) {
    const MissingImage& m = GetParam();
    UiRig rig("firmware=01001B58");
    rig.resources->MissImage(m.status, m.lastError);
    rig.StartLog();
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(true, true, false, nullptr, 0);
    dialog->OnInitDialog(rig.ui.OpenView());
    ASSERT_TRUE(rig.ui.WaitForEnd());
    // Destroying the dialog waits for the worker, so the log is stopped and read only after the
    // run's last line is in it.
    dialog.reset();

    EXPECT_EQ(rig.ui.EndCode(), kEndSilentOutcome);
    EXPECT_TRUE(rig.ui.Boxes().empty());
    EXPECT_EQ(rig.emulator->RequestCount(RequestKind::Start), 0u);
    EXPECT_EQ(Occurrences(rig.StopLog(), m.logLine), 1u);
}

TEST_P(UiMissingImageTest, InteractiveRunSaysItCannotStart) {
    const MissingImage& m = GetParam();
    UiRig rig("firmware=01001B58");
    rig.resources->MissImage(m.status, m.lastError);
    RunInteractiveUpgrade(rig);

    const std::vector<BoxCall> boxes = rig.ui.Boxes();
    // Fatal on purpose, as the checks below index boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, rig.resources->LoadText(IDS_CANNOT_START));
    EXPECT_EQ(boxes[0].caption, rig.resources->ApplicationName());
    EXPECT_EQ(boxes[0].kind, NoticeKind::Warning);
    EXPECT_FALSE(boxes[0].question);
    EXPECT_NE(boxes[0].thread, rig.ui.LoopThread());  // shown by the worker
    // the buttons stay as the request left them
    EXPECT_TRUE(rig.ui.Enabled(ViewButton::Upgrade));
    EXPECT_TRUE(rig.ui.Enabled(ViewButton::Close));
    EXPECT_EQ(rig.ui.StatusText(), TAVRIN_TEXT_MAIN_INTRODUCTION);
    EXPECT_EQ(rig.emulator->RequestCount(RequestKind::Start), 0u);
}

// Each entry runs through both the silent and the interactive test, giving four tests. The lambda
// puts the entry's name in the test's name, where gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Ui, UiMissingImageTest,
    ::testing::Values(MissingImage{"NotFound", ImageResource::Status::NotFound, 1814,
                                   "FW Resource not found! Error [1814]\n"},
                      MissingImage{"NotLoaded", ImageResource::Status::NotLoaded, 8,
                                   "FW Resource not loaded! Error [8]\n"}),
    [](const ::testing::TestParamInfo<MissingImage>& info) { return info.param.name; });

}  // namespace
}  // namespace tavrin
