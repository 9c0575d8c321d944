// The whole program in interactive mode on the emulated Tavrin: for every
// outcome, what the dialog shows, which buttons are on, which boxes came up,
// and what the device was asked. An interactive run always exits with 0 and
// deletes its log.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/result_codes.h"
#include "core/ui_fixture.h"
#include "res/resource_ids.h"
#include "res/texts.h"

namespace tavrin {
namespace {

// The device layer's own box for a request that failed at the driver.
constexpr unsigned kErrorBox = 0;

struct InteractiveRow {
    const char* name;
    const char* scenario;
    bool missingImage;
    bool answerYes;               // to a Yes/No question
    std::vector<unsigned> boxes;  // text numbers, kErrorBox for the device layer's box
    unsigned status;              // 0: the template's text
    const char* version;          // after text 114; nullptr: text 115
    bool upgradeEnabled;
    TraceShape trace;
};

class E2eInteractiveTest
    : public ::testing::TestWithParam<std::tuple<InteractiveRow, const char*>> {};

TEST_P(E2eInteractiveTest, ShowsTheOutcomeAndExitsWithZero) {
    const InteractiveRow& row = std::get<0>(GetParam());
    UiRig rig(std::string(std::get<1>(GetParam())) + ";" + row.scenario);
    if (row.missingImage) rig.resources->MissImage(ImageResource::Status::NotLoaded, 8);
    rig.ui.AnswerYesNo(row.answerYes);
    rig.ui.AfterInit([&rig](MainViewEvents& handler) {
        if (rig.ui.Enabled(ViewButton::Upgrade)) handler.OnOK();
    });
    rig.ui.When([&rig] { return !rig.dialog.load()->UpgradeRunning(); }, FakeUi::PressClose());

    EXPECT_EQ(rig.RunApp({}), ResultSuccess);

    auto text = [&rig](unsigned id) { return rig.resources->LoadText(id); };
    const std::vector<BoxCall> boxes = rig.ui.Boxes();
    ASSERT_EQ(boxes.size(), row.boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const unsigned id = row.boxes[i];
        if (id == kErrorBox) {
            EXPECT_EQ(boxes[i].caption, std::string("Error")) << i;
            EXPECT_EQ(boxes[i].kind, NoticeKind::Information) << i;
            EXPECT_FALSE(boxes[i].question) << i;
            continue;
        }
        EXPECT_EQ(boxes[i].text, text(id)) << i;
        if (id == IDS_SAME_VERSION || id == IDS_DEVICE_NEWER) {
            EXPECT_EQ(boxes[i].caption, text(IDS_QUESTION_CAPTION));
            EXPECT_TRUE(boxes[i].question);
        } else {
            EXPECT_EQ(boxes[i].caption, rig.resources->ApplicationName());
            EXPECT_EQ(boxes[i].kind, NoticeKind::Warning);
            EXPECT_FALSE(boxes[i].question);
        }
    }
    const std::string status =
        row.status == 0 ? std::string(TAVRIN_TEXT_MAIN_INTRODUCTION) : text(row.status);
    EXPECT_EQ(rig.ui.StatusText(), status);
    const std::string version = row.version != nullptr ? row.version : text(IDS_UNKNOWN_VERSION);
    EXPECT_EQ(rig.ui.VersionText(), text(IDS_CURRENT_VERSION) + version);
    EXPECT_EQ(rig.ui.Enabled(ViewButton::Upgrade), row.upgradeEnabled);
    EXPECT_TRUE(rig.ui.Enabled(ViewButton::Close));
    EXPECT_FALSE(rig.AppLogKept());
    ExpectTraceShape(rig.Requests(), row.trace);
    EXPECT_EQ(rig.emulator->OpenHandleCount(), 0u);
}

const InteractiveRow kInteractiveRows[] = {
    {"Upgraded",
     "firmware=01001B58",
     false,
     true,
     {},
     IDS_DONE,
     "1.0.131025",
     false,
     {TraceShape::Completed}},
    {"SameVersionNo",
     "firmware=01001B59",
     false,
     false,
     {IDS_SAME_VERSION},
     0,
     "1.0.131025",
     true,
     {TraceShape::NoUpgrade}},
    {"SameVersionYes",
     "firmware=01001B59",
     false,
     true,
     {IDS_SAME_VERSION},
     IDS_DONE,
     "1.0.131025",
     false,
     {TraceShape::Completed}},
    {"DeviceNewerYes",
     "firmware=01001B5A",
     false,
     true,
     {IDS_DEVICE_NEWER},
     IDS_DONE,
     "1.0.131025",
     false,
     {TraceShape::Completed}},
    {"DriverNotBack",
     "firmware=01001B58;reload=never",
     false,
     true,
     {},
     IDS_DRIVER_NOT_LOADED,
     nullptr,
     false,
     {TraceShape::CompletedNotBack}},
    {"UnsupportedProduct",
     "product=7A10",
     false,
     true,
     {},
     IDS_NOT_ALLOWED,
     nullptr,
     false,
     {TraceShape::NoUpgrade}},
    {"LumivoxRunning",
     "firmware=01001B58;lumivox=1",
     false,
     true,
     {IDS_CLOSE_LUMIVOX},
     0,
     "1.0.131024",
     true,
     {TraceShape::NoUpgrade}},
    {"ChunkFailsAtTheDriver",
     "firmware=01001B58;fail=data@5",
     false,
     true,
     {kErrorBox, IDS_DOWNLOAD_FAILED},
     IDS_UPGRADING,
     "1.0.131024",
     false,
     {TraceShape::Aborted, 5}},
    {"ChunkRejected",
     "firmware=01001B58;reject=data@3=7",
     false,
     true,
     {IDS_DOWNLOAD_FAILED},
     IDS_UPGRADING,
     "1.0.131024",
     false,
     {TraceShape::Aborted, 3}},
    {"StartFails",
     "firmware=01001B58;fail=start",
     false,
     true,
     {kErrorBox, IDS_CANNOT_START},
     0,
     "1.0.131024",
     true,
     {TraceShape::StartRefused, 1}},
    {"NeverReady",
     "firmware=01001B58;not_ready=6",
     false,
     true,
     {IDS_CANNOT_START},
     0,
     "1.0.131024",
     true,
     {TraceShape::StartRefused, 6}},
    {"CompletionFails",
     "firmware=01001B58;fail=stop",
     false,
     true,
     {kErrorBox},
     IDS_UPGRADE_FAILED,
     "1.0.131024",
     false,
     {TraceShape::CompletionFailed}},
    {"ImageMissing",
     "firmware=01001B58",
     true,
     true,
     {IDS_CANNOT_START},
     0,
     "1.0.131024",
     true,
     {TraceShape::NoUpgrade}},
};

INSTANTIATE_TEST_SUITE_P(
    E2e, E2eInteractiveTest,
    ::testing::Combine(::testing::ValuesIn(kInteractiveRows),
                       ::testing::Values("transport=legacy", "transport=avstream")),
    [](const ::testing::TestParamInfo<std::tuple<InteractiveRow, const char*>>& info) {
        const std::string transport = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) +
               (transport == "transport=legacy" ? "Legacy" : "AvStream");
    });

TEST(E2eInteractiveTest, NoDevice) {
    UiRig rig("transport=none");
    rig.ui.AfterInit(FakeUi::PressClose());
    EXPECT_EQ(rig.RunApp({}), ResultSuccess);
    EXPECT_EQ(rig.ui.StatusText(), rig.resources->LoadText(IDS_NO_DEVICE));
    EXPECT_EQ(rig.ui.VersionText(), "");
    EXPECT_FALSE(rig.ui.Enabled(ViewButton::Upgrade));
    EXPECT_TRUE(rig.ui.Boxes().empty());
    EXPECT_FALSE(rig.AppLogKept());
}

TEST(E2eInteractiveTest, WritingDisablesBothButtonsAndShowsText104) {
    UiRig rig("firmware=01001B58");
    rig.io->HoldAfterData(100);
    bool upgrade = true, close = true;
    std::string status;
    rig.ui.AfterInit(FakeUi::PressUpgrade());
    rig.ui.When([&rig] { return rig.io->Holding(); },
                [&](MainViewEvents&) {
                    upgrade = rig.ui.Enabled(ViewButton::Upgrade);
                    close = rig.ui.Enabled(ViewButton::Close);
                    status = rig.ui.StatusText();
                    rig.io->Release();
                });
    rig.ui.When([&rig] { return !rig.dialog.load()->UpgradeRunning(); }, FakeUi::PressClose());

    EXPECT_EQ(rig.RunApp({}), ResultSuccess);
    EXPECT_FALSE(upgrade);
    EXPECT_FALSE(close);
    EXPECT_EQ(status, rig.resources->LoadText(IDS_UPGRADING));
    EXPECT_EQ(rig.ui.Progress().total, CarriedImageChunks(64));
    EXPECT_EQ(rig.ui.Progress().steps, CarriedImageChunks(64));
}

}  // namespace
}  // namespace tavrin
