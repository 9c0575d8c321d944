// The upgrade run on the screen: the dialog's progress bar, the progress
// strip of progress mode, and an image that cannot be had. What the run asks
// of the device is tested without a dialog (upgrade_run_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/result_codes.h"
#include "core/ui_fixture.h"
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
    rig.ui.When([raw] { return !raw->UpgradeRunning(); }, FakeUi::PressClose());
    EXPECT_EQ(dialog->DoModal(), kEndClosed);
}

TEST(UiRunTest, InteractiveRunFillsTheBarOnceAndShowsEachStep) {
    UiRig rig("firmware=01001B58");
    RunInteractiveUpgrade(rig);

    const int chunks = static_cast<int>(CarriedImageChunks(64));
    const ProgressState bar = rig.ui.Progress();
    EXPECT_EQ(bar.min, 0);
    EXPECT_EQ(bar.max, chunks);
    EXPECT_EQ(bar.step, 1);
    EXPECT_EQ(bar.steps, static_cast<std::uint32_t>(chunks));
    EXPECT_EQ(bar.pos, chunks);
    EXPECT_EQ(bar.wraps, 0u);
    EXPECT_EQ(rig.ui.UpdateAndShowCount(), chunks);

    // Before the bar is set: both buttons off and text 104, in this order.
    std::vector<std::string> order;
    for (const UiEvent& event : rig.ui.ControlChanges()) {
        if (event.kind == UiEventKind::Enable) {
            order.push_back("enable " + std::to_string(event.control) + " " +
                            (event.enabled ? "1" : "0"));
        } else if (event.kind == UiEventKind::Text) {
            order.push_back("text " + std::to_string(event.control));
        } else if (event.kind == UiEventKind::Progress) {
            order.push_back("bar " + std::to_string(event.message) + " " +
                            std::to_string(event.wParam) + " " + std::to_string(event.lParam));
        }
    }
    const std::vector<std::string> expected = {
        "enable 1 1",   "text 1003",  // OnInitDialog
        "enable 2 0",   "enable 1 0",
        "text 1000",  // writing starts
        "bar 1026 0 0", "bar 1030 0 " + std::to_string(chunks),
        "bar 1028 1 0", "text 1000",
        "enable 1 0",  // reloading the driver
        "text 1003",    "text 1000",
        "enable 2 1",  // re-detection
        "enable 2 1"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(rig.ui.Control(IDC_STATUS_TEXT).text, rig.resources->LoadText(IDS_DONE));
}

TEST(UiRunTest, MoreThan65535ChunksFillTheBarOnce) {
    // 165,160 chunks of one byte: a 16-bit range would wrap the bar round.
    UiRig rig("transport=legacy;firmware=01001B58;chunk=1");
    RunInteractiveUpgrade(rig);
    const std::uint32_t chunks = CarriedImageChunks(1);
    ASSERT_GT(chunks, 0xFFFFu);
    const ProgressState bar = rig.ui.Progress();
    EXPECT_EQ(bar.max, static_cast<int>(chunks));
    EXPECT_EQ(bar.steps, chunks);
    EXPECT_EQ(bar.pos, static_cast<int>(chunks));
    EXPECT_EQ(bar.wraps, 0u);
    EXPECT_EQ(rig.emulator->RequestCount(RequestKind::Data), chunks);
}

// --- progress mode -----------------------------------------------------------------

// A silent run in progress mode through OnInitDialog; returns once it ended.
std::unique_ptr<CFlashDlg> RunProgressMode(UiRig& rig) {
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(true, true, true, nullptr, 0);
    dialog->OnInitDialog(rig.ui.OpenWindow(IDD_FLASH_DIALOG));
    EXPECT_TRUE(rig.ui.WaitForEnd());
    EXPECT_TRUE(rig.ui.WaitFor([&dialog] { return !dialog->UpgradeRunning(); }));
    return dialog;
}

TEST(UiStripTest, HiddenUntilTheFirstStepSteppedPerChunkThenTakenDown) {
    UiRig rig("firmware=01001B58");
    auto dialog = RunProgressMode(rig);

    EXPECT_EQ(rig.ui.EndCode(), kEndUpgradeComplete);
    const StripRecord strip = rig.ui.Strip();
    EXPECT_EQ(strip.created, 1);
    const std::uint32_t chunks = CarriedImageChunks(64);
    const std::vector<std::string> expected = {
        "show 0", "pos 0",        "range32 0 " + std::to_string(chunks),
        "step 1", "move 770 918", "show 1",
        "stepit", "update",       "destroy"};
    EXPECT_EQ(strip.calls, expected);
    EXPECT_TRUE(strip.visibleAtFirstStep);
    EXPECT_EQ(strip.bar.steps, chunks);
    EXPECT_EQ(strip.bar.pos, strip.bar.max);
    EXPECT_TRUE(strip.destroyed);
    // the worker's window: made, stepped and destroyed on the one thread, not the test's
    ASSERT_EQ(strip.threads.size(), 1u);
    EXPECT_NE(strip.threads[0], std::this_thread::get_id());
    EXPECT_TRUE(rig.ui.ControlChanges().empty());  // still silent on the dialog
}

TEST(UiStripTest, PlacedByTheSizeCreationGaveIt) {
    UiRig rig("firmware=01001B58");
    // made at the client origin of a dialog centred on the screen
    rig.ui.SetStripRect(Rect{100, 200, 480, 224});
    auto dialog = RunProgressMode(rig);
    const StripRecord strip = rig.ui.Strip();
    EXPECT_EQ(strip.x, 770);
    EXPECT_EQ(strip.y, 918);
    EXPECT_EQ(strip.moves, 1);
}

TEST(UiStripTest, FailedChunkTakesTheStripDown) {
    struct Case {
        const char* scenario;
        std::uint64_t steps;
    };
    const Case cases[] = {{"firmware=01001B58;fail=data@1", 0},
                          {"transport=legacy;firmware=01001B58;reject=data@5=3", 4}};
    for (const Case& c : cases) {
        UiRig rig(c.scenario);
        auto dialog = RunProgressMode(rig);
        EXPECT_EQ(dialog->GetResultCode(), ResultWriteFailed) << c.scenario;
        const StripRecord strip = rig.ui.Strip();
        EXPECT_EQ(strip.bar.steps, c.steps) << c.scenario;
        EXPECT_TRUE(strip.destroyed) << c.scenario;
        EXPECT_FALSE(strip.visible) << c.scenario;
        if (c.steps == 0) {
            // never shown
            EXPECT_EQ(std::count(strip.calls.begin(), strip.calls.end(), "show 1"), 0);
        }
        const std::vector<TracedRequest> requests = rig.Requests();
        EXPECT_EQ(FindOp(requests, "abort"), FindOp(requests, "data") + c.steps + 1);
    }
}

TEST(UiStripTest, StripThatCannotBeMadeDoesNotStopTheRun) {
    UiRig rig("firmware=01001B58");
    rig.ui.FailStripCreation();
    auto dialog = RunProgressMode(rig);
    EXPECT_EQ(rig.ui.EndCode(), kEndUpgradeComplete);
    EXPECT_EQ(rig.ui.Strip().created, 0);
    EXPECT_EQ(rig.emulator->LastCompletion(), Completion::Applied);
}

// --- the image resource ----------------------------------------------------------

struct MissingImage {
    const char* name;
    ImageResource::Status status;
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
    dialog->OnInitDialog(rig.ui.OpenWindow(IDD_FLASH_DIALOG));
    ASSERT_TRUE(rig.ui.WaitForEnd());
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
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, rig.resources->LoadText(IDS_CANNOT_START));
    EXPECT_EQ(boxes[0].caption, rig.resources->ApplicationName());
    EXPECT_EQ(boxes[0].style, kMbOk | kMbIconExclamation);
    EXPECT_NE(boxes[0].thread, rig.ui.LoopThread());  // shown by the worker
    // the buttons stay as the request left them
    EXPECT_TRUE(rig.ui.Control(IDC_UPGRADE).enabled);
    EXPECT_TRUE(rig.ui.Control(IDC_CLOSE).enabled);
    EXPECT_EQ(rig.ui.Control(IDC_STATUS_TEXT).text, TAVRIN_TEXT_MAIN_INTRODUCTION);
    EXPECT_EQ(rig.emulator->RequestCount(RequestKind::Start), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ui, UiMissingImageTest,
    ::testing::Values(MissingImage{"NotFound", ImageResource::Status::NotFound, 1814,
                                   "FW Resource not found! Error [1814]\n"},
                      MissingImage{"NotLoaded", ImageResource::Status::NotLoaded, 8,
                                   "FW Resource not loaded! Error [8]\n"}),
    [](const ::testing::TestParamInfo<MissingImage>& info) { return info.param.name; });

}  // namespace
}  // namespace tavrin
