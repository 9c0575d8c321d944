// The whole program in interactive mode on the emulated Tavrin: for every
// outcome, what the dialog shows, which buttons are on, which boxes came up,
// and what the device was asked. An interactive run always exits with 0 and
// deletes its log.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/main_dialog.h"
#include "core/ui_fixture.h"
#include "platform/result_codes.h"
#include "res/resource_ids.h"
#include "res/texts.h"

namespace tavrin {
namespace {

// The device layer's own box for a request that failed at the driver.
constexpr unsigned kErrorBox = 0;

// The image the program finds: its own, none, or its own with one bit flipped
// beside the digest recorded for it.
enum class CarriedImage { Intact, Missing, Damaged };

struct InteractiveRow {
    const char* name;
    const char* scenario;
    CarriedImage image;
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
    if (row.image == CarriedImage::Missing)
        rig.resources->MissImage(ImageResource::Status::NotLoaded, 8);
    if (row.image == CarriedImage::Damaged) rig.resources->DamageImage();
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
     CarriedImage::Intact,
     true,
     {},
     IDS_DONE,
     "1.0.131025",
     false,
     {TraceShape::Completed}},
    {"SameVersionNo",
     "firmware=01001B59",
     CarriedImage::Intact,
     false,
     {IDS_SAME_VERSION},
     0,
     "1.0.131025",
     true,
     {TraceShape::NoUpgrade}},
    {"SameVersionYes",
     "firmware=01001B59",
     CarriedImage::Intact,
     true,
     {IDS_SAME_VERSION},
     IDS_DONE,
     "1.0.131025",
     false,
     {TraceShape::Completed}},
    {"DeviceNewerYes",
     "firmware=01001B5A",
     CarriedImage::Intact,
     true,
     {IDS_DEVICE_NEWER},
     IDS_DONE,
     "1.0.131025",
     false,
     {TraceShape::Completed}},
    {"DriverNotBack",
     "firmware=01001B58;reload=never",
     CarriedImage::Intact,
     true,
     {},
     IDS_DRIVER_NOT_LOADED,
     nullptr,
     false,
     {TraceShape::CompletedNotBack}},
    {"UnsupportedProduct",
     "product=7A10",
     CarriedImage::Intact,
     true,
     {},
     IDS_NOT_ALLOWED,
     nullptr,
     false,
     {TraceShape::NoUpgrade}},
    {"LumivoxRunning",
     "firmware=01001B58;lumivox=1",
     CarriedImage::Intact,
     true,
     {IDS_CLOSE_LUMIVOX},
     0,
     "1.0.131024",
     true,
     {TraceShape::NoUpgrade}},
    {"ChunkFailsAtTheDriver",
     "firmware=01001B58;fail=data@5",
     CarriedImage::Intact,
     true,
     {kErrorBox, IDS_DOWNLOAD_FAILED},
     IDS_UPGRADING,
     "1.0.131024",
     false,
     {TraceShape::Aborted, 5}},
    {"ChunkRejected",
     "firmware=01001B58;reject=data@3=7",
     CarriedImage::Intact,
     true,
     {IDS_DOWNLOAD_FAILED},
     IDS_UPGRADING,
     "1.0.131024",
     false,
     {TraceShape::Aborted, 3}},
    {"StartFails",
     "firmware=01001B58;fail=start",
     CarriedImage::Intact,
     true,
     {kErrorBox, IDS_CANNOT_START},
     0,
     "1.0.131024",
     true,
     {TraceShape::StartRefused, 1}},
    {"NeverReady",
     "firmware=01001B58;not_ready=6",
     CarriedImage::Intact,
     true,
     {IDS_CANNOT_START},
     0,
     "1.0.131024",
     true,
     {TraceShape::StartRefused, 6}},
    {"CompletionFails",
     "firmware=01001B58;fail=stop",
     CarriedImage::Intact,
     true,
     {kErrorBox},
     IDS_UPGRADE_FAILED,
     "1.0.131024",
     false,
     {TraceShape::CompletionFailed}},
    {"ImageMissing",
     "firmware=01001B58",
     CarriedImage::Missing,
     true,
     {IDS_CANNOT_START},
     0,
     "1.0.131024",
     true,
     {TraceShape::NoUpgrade}},
    {"ImageDamaged",
     "firmware=01001B58",
     CarriedImage::Damaged,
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

// A refused information query brings up the device's box where the query
// fails, before the dialog shows what followed from it: at the start, before
// the product is judged; after the reload, before the version is shown.
TEST(E2eInteractiveTest, RefusedInformationQueryShowsTheDeviceBoxWhereItFails) {
    struct Case {
        const char* scenario;
        bool upgrade;
        bool version;     // what the dialog shows once the box is gone: the version line, else the status
        unsigned status;  // the status text in the end
    };
    const Case cases[] = {
        {"transport=legacy;fail=info@1", false, false, IDS_NOT_ALLOWED},
        {"transport=legacy;fail=info@3", true, true, IDS_DONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        UiRig rig(std::string("firmware=01001B58;") + c.scenario);
        const auto shownNow = [&rig, &c] {
            return c.version ? rig.ui.VersionText() : rig.ui.StatusText();
        };
        std::vector<std::string> shownAtBox;
        rig.ui.AnswerBoxes([&shownAtBox, &shownNow](const BoxCall&) {
            shownAtBox.push_back(shownNow());
            return true;
        });
        if (c.upgrade) {
            rig.ui.AfterInit(FakeUi::PressUpgrade());
            rig.ui.When([&rig] { return !rig.dialog.load()->UpgradeRunning(); },
                        FakeUi::PressClose());
        } else {
            rig.ui.AfterInit(FakeUi::PressClose());
        }

        EXPECT_EQ(rig.RunApp({}), ResultSuccess);

        const std::vector<BoxCall> boxes = rig.ui.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "A device attached to the system is not functioning.\r\n");
        EXPECT_EQ(boxes[0].caption, std::string("Error"));
        EXPECT_EQ(boxes[0].kind, NoticeKind::Information);
        EXPECT_FALSE(boxes[0].question);
        const std::string shown = shownNow();
        ASSERT_EQ(shownAtBox.size(), 1u);
        EXPECT_NE(shownAtBox[0], shown);  // the dialog moved on only after the box
        EXPECT_EQ(rig.ui.StatusText(), rig.resources->LoadText(c.status));
    }
}

// The device's box for a refused request comes as the request returns:
// after it, before the run sends anything more (the abort after a chunk, the
// close after the stop), on both transports.
TEST(E2eInteractiveTest, TheDeviceBoxComesRightAfterTheRefusedRequest) {
    struct Case {
        const char* fault;
        const char* op;  // the refused request
    };
    const Case cases[] = {{"fail=start", "start"}, {"fail=data@5", "data"}, {"fail=stop", "stop"}};
    for (const char* transport : {"transport=legacy", "transport=avstream"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(transport) + ";" + c.fault);
            UiRig rig(std::string(transport) + ";firmware=01001B58;" + c.fault);
            std::vector<TracedRequest> atBox;
            rig.ui.AnswerBoxes([&rig, &atBox](const BoxCall& box) {
                if (box.caption == std::string("Error") && atBox.empty()) atBox = rig.Requests();
                return true;
            });
            rig.ui.AfterInit(FakeUi::PressUpgrade());
            rig.ui.When([&rig] { return !rig.dialog.load()->UpgradeRunning(); },
                        FakeUi::PressClose());

            EXPECT_EQ(rig.RunApp({}), ResultSuccess);

            ASSERT_FALSE(atBox.empty()) << "no box for the refused request";
            EXPECT_EQ(atBox.back().op, c.op);
            EXPECT_FALSE(atBox.back().ok);
            const std::vector<TracedRequest> all = rig.Requests();
            ASSERT_GT(all.size(), atBox.size()) << "the run sent nothing after the box";
        }
    }
}

// Close while the same-version or newer-version question waits ends the
// dialog under the request: a Yes given after that starts no upgrade, so
// nothing is written with no window left to show it.
TEST(E2eInteractiveTest, YesAfterCloseDuringTheQuestionStartsNothing) {
    for (const char* scenario : {"transport=legacy;firmware=01001B59",
                                 "transport=avstream;firmware=01001B5A"}) {
        SCOPED_TRACE(scenario);
        UiRig rig(scenario);
        rig.ui.AnswerBoxes([&rig](const BoxCall& box) {
            if (box.question) rig.dialog.load()->OnCancel();
            return true;
        });
        rig.ui.AfterInit(FakeUi::PressUpgrade());

        EXPECT_EQ(rig.RunApp({}), ResultSuccess);

        ASSERT_EQ(rig.ui.Boxes().size(), 1u);
        EXPECT_TRUE(rig.ui.Boxes()[0].question);
        EXPECT_EQ(rig.ui.EndCode(), kEndClosed);
        ExpectTraceShape(rig.Requests(), {TraceShape::NoUpgrade});
        EXPECT_NE(rig.AppLog().find(
                      "OnOK - dialog closed while the request waited, upgrade not started"),
                  std::string::npos);
        EXPECT_EQ(rig.AppLog().find("OnOK - FlashOS"), std::string::npos);
        EXPECT_FALSE(rig.AppLogKept());
    }
}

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
