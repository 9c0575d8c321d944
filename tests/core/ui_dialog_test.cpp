// The main dialog on the emulated Tavrin: what OnInitDialog presents, the
// Upgrade request's product test and version policy, the guard against a
// second run, and the destructor's wait for the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/ui_fixture.h"
#include "platform/result_codes.h"
#include "res/resource_ids.h"
#include "res/texts.h"
#include "upgrade/redetection.h"

namespace tavrin {
namespace {

// Presses Upgrade when it is enabled, then Close once no upgrade runs.
void UpgradeThenClose(UiRig& rig, CFlashDlg& dialog) {
    // Device refusals leave the Upgrade button disabled, so the request is sent only where a user
    // could send it; tests that want the refusal itself call OnOK directly.
    rig.ui.AfterInit([&rig](MainViewEvents& handler) {
        if (rig.ui.Enabled(ViewButton::Upgrade)) handler.OnOK();
    });
    // A close sent while the worker runs is ignored by the dialog, so it waits for UpgradeRunning
    // to turn false. When the question is answered no, or no upgrade began, that already holds and
    // the dialog closes without delay.
    rig.ui.When([&dialog] { return !dialog.UpgradeRunning(); }, FakeUi::PressClose());
}

// --- OnInitDialog -------------------------------------------------------------------

struct Presentation {
    // Becomes part of the test's name through the generator below, so it must be unique in the
    // list and hold only letters, digits and underscores.
    const char* name;
    const char* scenario;
    // Handed to SetOptions as its second argument. Turning it off skips the version question on a
    // request, but product 7A04 is still refused without it.
    bool check;
    unsigned status;      // 0: the template's text stays
    const char* version;  // nullptr: text 115; "": the field stays empty
    bool upgradeEnabled;
};

class UiInitInteractiveTest : public ::testing::TestWithParam<Presentation> {};

// Runs the dialog modally with Close as the only input, so what is compared afterwards is what
// OnInitDialog left on the view.
TEST_P(UiInitInteractiveTest, ShowsStatusVersionAndUpgradeButton) {
    const Presentation& p = GetParam();
    UiRig rig(p.scenario);
    // The log starts before the dialog exists and stops after it is destroyed, so the lines from
    // init fall inside it.
    rig.StartLog();
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(false, p.check, false, nullptr, 0);
    // Queued before DoModal because that call returns only when the dialog has ended; without this
    // step nothing would end it.
    rig.ui.AfterInit(FakeUi::PressClose());

    EXPECT_EQ(dialog->DoModal(), kEndClosed);

    // Expected texts come from the rig's own resources, so this test checks which text is chosen,
    // not its wording; resources_test.cpp checks the bytes.
    auto text = [&rig](unsigned id) { return rig.resources->LoadText(id); };
    const std::string status =
        p.status == 0 ? std::string(TAVRIN_TEXT_MAIN_INTRODUCTION) : text(p.status);
    EXPECT_EQ(rig.ui.StatusText(), status);
    std::string field;
    // Three outcomes: a null version gives "Current Firmware Version: Unknown.", a non-empty one
    // such as "1.2.131025" is appended to the same prefix, and an empty one leaves the expected
    // field empty.
    if (p.version == nullptr) field = text(IDS_CURRENT_VERSION) + text(IDS_UNKNOWN_VERSION);
    if (p.version != nullptr && *p.version != '\0') field = text(IDS_CURRENT_VERSION) + p.version;
    EXPECT_EQ(rig.ui.VersionText(), field);
    EXPECT_EQ(rig.ui.Enabled(ViewButton::Upgrade), p.upgradeEnabled);
    EXPECT_TRUE(rig.ui.Enabled(ViewButton::Close));
    // An interactive run records no outcome for a refused or absent device; only the silent runs
    // below turn these states into result codes.
    EXPECT_EQ(dialog->GetResultCode(), ResultSuccess);

    // one main dialog, offering the About box under its text
    EXPECT_EQ(rig.ui.DialogRuns(), 1);
    EXPECT_EQ(rig.ui.AboutOffers(), std::vector<std::string>{text(IDS_ABOUTBOX)});
    // Destroyed before the log is stopped, so the log is read when the dialog can no longer write
    // to it.
    dialog.reset();
    const std::string log = rig.StopLog();
    // Only a version that was really read is logged in this form. The log line has a space before
    // the colon, which the field on the dialog does not, and the newlines at both ends make the
    // match a whole line.
    if (p.version != nullptr && *p.version != '\0') {
        EXPECT_EQ(Occurrences(log, std::string("\nCurrent Firmware Version : ") + p.version + "\n"),
                  1u);
    }
}

// The version text is major, minor and packed date. In 01021B59 the date is 0x1B59 = 7001: 7001 >>
// 9 = 13, (7001 >> 5) & 0xF = 10, 7001 & 0x1F = 25, giving 1.2.131025. In 0102C822 the date is
// 0xC822 = 51234, which unpacks to year 100, month 1, day 2 and prints as 1.2.1000102: a year past
// 99 takes three digits, while month and day keep two.
INSTANTIATE_TEST_SUITE_P(
    Ui, UiInitInteractiveTest,
    ::testing::Values(Presentation{"AcceptedAvStream", "product=7A02;firmware=01021B59", true, 0,
                                   "1.2.131025", true},
                      Presentation{"AcceptedLegacy",
                                   "transport=legacy;product=7A01;firmware=0102C822", true, 0,
                                   "1.2.1000102", true},
                      Presentation{"AcceptedWithoutCheck", "product=7A03;firmware=01021B59", false,
                                   0, "1.2.131025", true},
                      Presentation{"NotAccepted", "product=7A10;firmware=01021B59", true,
                                   IDS_NOT_ALLOWED, nullptr, false},
                      Presentation{"NotAcceptedWithoutCheck", "product=7A04", false,
                                   IDS_NOT_ALLOWED, nullptr, false},
                      Presentation{"NoDevice", "transport=none", true, IDS_NO_DEVICE, "", false},
                      // a failed query leaves the zero-filled record: product 0 is not accepted
                      Presentation{"InfoQueryFails", "transport=legacy;fail=info", true,
                                   IDS_NOT_ALLOWED, nullptr, false}),
    [](const ::testing::TestParamInfo<Presentation>& info) { return info.param.name; });

// A silent run that ends without an upgrade, and the result code it must leave.
struct SilentStart {
    const char* name;
    const char* scenario;
    std::int32_t result;
};

class UiInitSilentTest : public ::testing::TestWithParam<SilentStart> {};

// Calls OnInitDialog without DoModal, so no later step can supply the outcome: it must be there
// when the call returns.
TEST_P(UiInitSilentTest, EndsBeforeReturningAndChangesNoControl) {
    const SilentStart& s = GetParam();
    UiRig rig(s.scenario);
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(true, true, false, nullptr, 0);

    dialog->OnInitDialog(rig.ui.OpenView());

    // decided inside OnInitDialog, the Upgrade request included
    EXPECT_EQ(rig.ui.EndCode(), kEndSilentOutcome);
    // The end code is the same for these rows; the result code is what tells the reasons apart.
    EXPECT_EQ(dialog->GetResultCode(), s.result);
    EXPECT_FALSE(dialog->UpgradeRunning());
    EXPECT_TRUE(rig.ui.ControlChanges().empty());
    EXPECT_TRUE(rig.ui.Boxes().empty());
    // No start request reached the device, so its firmware was not touched.
    EXPECT_EQ(CountOp(rig.Requests(), "start"), 0u);
}

// The carried image has minor 0 and date 0x1B59. Firmware 01001B59 matches both and ends as the
// same version, while 01001B5A is one day later and ends as newer. An interactive run would ask in
// these two cases; a silent one takes no for the answer. The failed query reads as product 0,
// hence the unsupported device.
INSTANTIATE_TEST_SUITE_P(
    Ui, UiInitSilentTest,
    ::testing::Values(
        SilentStart{"NoDevice", "transport=none", ResultNoDevice},
        SilentStart{"NotAccepted", "product=7A10", ResultUnsupportedDevice},
        SilentStart{"InfoQueryFails", "transport=legacy;fail=info", ResultUnsupportedDevice},
        SilentStart{"SameVersion", "firmware=01001B59", ResultSameVersion},
        SilentStart{"DeviceNewer", "transport=legacy;firmware=01001B5A", ResultDeviceNewer}),
    [](const ::testing::TestParamInfo<SilentStart>& info) { return info.param.name; });

// The accepting counterpart of the silent cases above: date 0x1B58 is one below the carried
// 0x1B59, so init itself makes the Upgrade request.
TEST(UiInitTest, SilentAcceptedDeviceStartsTheUpgradeFromInit) {
    UiRig rig("firmware=01001B58");
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(true, true, false, nullptr, 0);

    dialog->OnInitDialog(rig.ui.OpenView());
    // The upgrade runs on a worker thread, so unlike the refusals it has not ended when
    // OnInitDialog returns.
    ASSERT_TRUE(rig.ui.WaitForEnd());
    // The destructor waits for the worker, so the emulator is read below with no thread still
    // working on it.
    dialog.reset();

    EXPECT_EQ(rig.ui.EndCode(), kEndUpgradeComplete);
    EXPECT_TRUE(rig.ui.ControlChanges().empty());
    EXPECT_EQ(rig.emulator->FirmwareVersion(), kCarriedFirmware);
}

// The modes say who works the dialog: a terminal keeps a silent run's dialog
// (also in progress mode) out of sight and never closes it for input that
// has ended.
TEST(UiModalTest, TheDialogIsPresentedAsTheModesSay) {
    struct Case {
        bool silent;
        bool progress;
        DialogPresentation presentation;
    };
    for (const Case& c : {Case{false, false, DialogPresentation::Interactive},
                          Case{true, false, DialogPresentation::Silent},
                          Case{true, true, DialogPresentation::Silent}}) {
        // Without a device a silent run ends during init, so no upgrade starts in this test. A
        // fresh rig per case keeps the list of presentations to one entry.
        UiRig rig("transport=none");
        auto dialog = rig.MakeDialog();
        dialog->SetOptions(c.silent, true, c.progress, nullptr, 0);
        rig.ui.AfterInit(FakeUi::PressClose());  // a silent run has ended by then
        dialog->DoModal();
        EXPECT_EQ(rig.ui.Presentations(), std::vector<DialogPresentation>{c.presentation})
            << "silent " << c.silent << ", progress " << c.progress;
    }
}

TEST(UiInitTest, EmptyAboutTextOffersNoAboutBox) {
    UiRig rig("");
    // Must come before OnInitDialog, which is where the About box is offered.
    rig.resources->HideText(IDS_ABOUTBOX);
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(false, true, false, nullptr, 0);
    dialog->OnInitDialog(rig.ui.OpenView());
    EXPECT_TRUE(rig.ui.AboutOffers().empty());
}

TEST(UiInitTest, AboutShowsTheAboutBoxAndChangesNothing) {
    UiRig rig("firmware=01021B59");
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(false, true, false, nullptr, 0);
    // Init itself changes controls, so the count is taken by the first queued step and compared
    // after the About boxes have been shown. The variable is captured by reference and must
    // outlive DoModal.
    std::size_t changesAfterInit = 0;
    rig.ui.AfterInit([&](MainViewEvents&) { changesAfterInit = rig.ui.ControlChanges().size(); });
    rig.ui.AfterInit(FakeUi::ChooseAbout());
    rig.ui.AfterInit(FakeUi::ChooseAbout());
    rig.ui.AfterInit(FakeUi::PressClose());

    EXPECT_EQ(dialog->DoModal(), kEndClosed);
    EXPECT_EQ(rig.ui.AboutBoxes(), 2);
    EXPECT_EQ(rig.ui.ControlChanges().size(), changesAfterInit);
    EXPECT_TRUE(rig.ui.Enabled(ViewButton::Upgrade));
}

// With no readable record the image counts as minor 0, date 0. The device's date 0x1B58 = 7000 is
// greater than 0, so the device is judged newer and the silent run ends without upgrading,
// although the carried image is in fact later.
TEST(UiInitTest, UnreadableVersionRecordNeverUpgradesUnasked) {
    UiRig rig("firmware=01001B58");  // older than the carried image
    rig.resources->FailVersion();
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(true, true, false, nullptr, 0);
    dialog->OnInitDialog(rig.ui.OpenView());
    EXPECT_EQ(dialog->ImageMinor(), 0);
    EXPECT_EQ(dialog->ImageDate(), 0);
    EXPECT_EQ(dialog->GetResultCode(), ResultDeviceNewer);
    EXPECT_EQ(CountOp(rig.Requests(), "start"), 0u);
}

// --- the Upgrade request -------------------------------------------------------------

struct Policy {
    // One Upgrade request by an interactive user: the versions on both sides, the question
    // expected, the answer given, and whether the upgrade goes ahead.
    const char* name;
    const char* scenario;
    std::optional<std::uint16_t> imageMinor;  // replaces the carried image's minor number
    bool check;
    unsigned question;  // 0: none
    // Matters only when a question is asked. Rows that expect an upgrade without one may hold
    // false here, which shows that the upgrade did not come from an answer.
    bool answerYes;
    bool upgrades;
};

class UiRequestInteractiveTest : public ::testing::TestWithParam<Policy> {};

TEST_P(UiRequestInteractiveTest, AsksOnlyWhenTheDeviceIsNotOlder) {
    const Policy& p = GetParam();
    UiRig rig(p.scenario);
    // Only the minor number is replaced; 7001 is the carried image's own date, 0x1B59, so the date
    // comparison stays as it was.
    if (p.imageMinor) rig.resources->UseVersion(*p.imageMinor, 7001);
    rig.ui.AnswerYesNo(p.answerYes);
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(false, p.check, false, nullptr, 0);
    UpgradeThenClose(rig, *dialog);

    EXPECT_EQ(dialog->DoModal(), kEndClosed);
    // Waits for a worker, if one ran, before the boxes and the emulator's counters are read.
    dialog.reset();

    const std::vector<BoxCall> boxes = rig.ui.Boxes();
    if (p.question == 0) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, rig.resources->LoadText(p.question));
        EXPECT_EQ(boxes[0].caption, rig.resources->LoadText(IDS_QUESTION_CAPTION));
        EXPECT_TRUE(boxes[0].question);
        // The question must be put on the thread that runs the dialog's loop, not on the worker.
        EXPECT_EQ(boxes[0].thread, rig.ui.LoopThread());
    }
    EXPECT_EQ(rig.emulator->RequestCount(RequestKind::Start), p.upgrades ? 1u : 0u);
    // Checks both directions: an accepted request must end with the image applied, and a declined
    // one must leave no applied completion.
    EXPECT_EQ(rig.emulator->LastCompletion() == Completion::Applied, p.upgrades);
}

// The date decides first: 01051B58 is older by date and upgrades unasked despite its higher minor.
// With equal dates an image of higher minor also upgrades unasked (image 3 against device 0),
// while a device with a higher minor (3 against 0) or major (2 against 1) is asked about as the
// same version. A later device date brings the newer-device question, and with the check off
// nothing is asked.
INSTANTIATE_TEST_SUITE_P(
    Ui, UiRequestInteractiveTest,
    ::testing::Values(
        Policy{"OlderDate", "firmware=01001B58", {}, true, 0, true, true},
        Policy{"SameDateYes", "firmware=01001B59", {}, true, IDS_SAME_VERSION, true, true},
        Policy{"SameDateNo", "firmware=01001B59", {}, true, IDS_SAME_VERSION, false, false},
        Policy{"NewerDateYes", "firmware=01001B5A", {}, true, IDS_DEVICE_NEWER, true, true},
        Policy{"NewerDateNo",
               "transport=legacy;firmware=01001B5A",
               {},
               true,
               IDS_DEVICE_NEWER,
               false,
               false},
        Policy{"HigherMinorOlderDate", "firmware=01051B58", {}, true, 0, false, true},
        Policy{"LowerMinorSameDate", "firmware=01001B59", 3, true, 0, false, true},
        Policy{
            "HigherMinorSameDate", "firmware=01031B59", {}, true, IDS_SAME_VERSION, false, false},
        Policy{
            "HigherMajorSameDate", "firmware=02001B59", {}, true, IDS_SAME_VERSION, false, false},
        Policy{"CheckOffNewer", "firmware=01001B5A", {}, false, 0, false, true}),
    [](const ::testing::TestParamInfo<Policy>& info) { return info.param.name; });

TEST(UiRequestTest, ProductNotAcceptedIsRefusedInBothModes) {
    // The button stays disabled for such a product; the request still refuses
    // on its own.
    {
        UiRig rig("product=7A10");
        auto dialog = rig.MakeDialog();
        dialog->SetOptions(false, true, false, nullptr, 0);
        dialog->OnInitDialog(rig.ui.OpenView());
        // Called directly because the disabled button would not send it. The refusal is a warning
        // without a caption, not a question.
        dialog->OnOK();
        const std::vector<BoxCall> boxes = rig.ui.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, rig.resources->LoadText(IDS_NOT_ALLOWED));
        EXPECT_FALSE(boxes[0].caption.has_value());
        EXPECT_EQ(boxes[0].kind, NoticeKind::Warning);
        EXPECT_FALSE(boxes[0].question);
        EXPECT_FALSE(dialog->UpgradeRunning());
        // The interactive refusal is only shown; it leaves no result code behind.
        EXPECT_EQ(dialog->GetResultCode(), ResultSuccess);
    }
    {
        // Init has already ended this silent run with ResultUnsupportedDevice. The further request
        // is refused by itself and replaces that code with ResultUpgradeNotAllowed, without a box.
        UiRig rig("product=7A10");
        auto dialog = rig.MakeDialog();
        dialog->SetOptions(true, true, false, nullptr, 0);
        dialog->OnInitDialog(rig.ui.OpenView());
        dialog->OnOK();
        EXPECT_EQ(dialog->GetResultCode(), ResultUpgradeNotAllowed);
        EXPECT_TRUE(rig.ui.Boxes().empty());
        EXPECT_EQ(CountOp(rig.Requests(), "start"), 0u);
    }
}

// Stands in for a system that cannot give another thread: it throws std::system_error, as the
// std::thread constructor does, so the dialog's handling of that failure can be reached.
class NoThreadDialog : public CFlashDlg {
  public:
    using CFlashDlg::CFlashDlg;

  protected:
    std::thread CreateWorkerThread(std::function<void()>) override {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
};

// The silent run must report the failure as its result, and the interactive one must stay usable
// and closable.
TEST(UiRequestTest, WorkerThatCannotBeCreatedFailsTheUpgrade) {
    {
        UiRig rig("firmware=01001B58");
        rig.StartLog();
        NoThreadDialog dialog(*rig.platform, rig.log);
        dialog.SetOptions(true, true, false, nullptr, 0);
        dialog.OnInitDialog(rig.ui.OpenView());
        EXPECT_EQ(rig.ui.EndCode(), kEndSilentOutcome);
        EXPECT_EQ(dialog.GetResultCode(), ResultUpgradeFailed);
        // The dialog is still alive here, so this log ends before the destructor's lines.
        const std::string log = rig.StopLog();
        // The request runs through to its last log line even though no thread was made; the
        // exception does not leave OnOK.
        EXPECT_EQ(Occurrences(log, "OnOK - FlashOS Done"), 1u);
        EXPECT_EQ(Occurrences(log, "Thread creation OK"), 0u);
    }
    {
        UiRig rig("firmware=01001B58");
        NoThreadDialog dialog(*rig.platform, rig.log);
        dialog.SetOptions(false, true, false, nullptr, 0);
        std::size_t changesAfterInit = 0;
        rig.ui.AfterInit(
            [&](MainViewEvents&) { changesAfterInit = rig.ui.ControlChanges().size(); });
        rig.ui.AfterInit(FakeUi::PressUpgrade());
        rig.ui.AfterInit(FakeUi::PressClose());
        EXPECT_EQ(dialog.DoModal(), kEndClosed);
        EXPECT_EQ(dialog.GetResultCode(), ResultSuccess);  // nothing recorded: it ends 0
        EXPECT_TRUE(rig.ui.Boxes().empty());
        // The controls are as init left them, so a failed creation does not leave the dialog
        // locked as if an upgrade were running.
        EXPECT_EQ(rig.ui.ControlChanges().size(), changesAfterInit);
        EXPECT_EQ(rig.emulator->RequestCount(RequestKind::Start), 0u);
    }
}

TEST(UiRequestTest, SecondRequestWhileTheWorkerRunsIsIgnored) {
    UiRig rig("firmware=01001B58");
    rig.io->HoldAfterData(10);  // the worker stays in the middle of the writing
    rig.StartLog();
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(false, true, false, nullptr, 0);
    rig.ui.AfterInit(FakeUi::PressUpgrade());
    // Waits for the worker to be held, so the second press surely meets a running upgrade instead
    // of racing with its start or end.
    rig.ui.When([&rig] { return rig.io->Holding(); }, FakeUi::PressUpgrade());
    // Queued after the second press. Released earlier, the worker could end first, and the press
    // would then rightly start a second upgrade.
    rig.ui.AfterInit([&rig](MainViewEvents&) { rig.io->Release(); });
    rig.ui.When([&dialog] { return !dialog->UpgradeRunning(); }, FakeUi::PressClose());

    EXPECT_EQ(dialog->DoModal(), kEndClosed);
    dialog.reset();

    const std::string log = rig.StopLog();
    EXPECT_EQ(Occurrences(log, "OnOK - upgrade already running, request ignored\n"), 1u);
    EXPECT_EQ(Occurrences(log, "Thread creation OK"), 1u);
    // One start and one completion on the device show that the second press did not disturb the
    // first run either.
    EXPECT_EQ(rig.emulator->RequestCount(RequestKind::Start), 1u);
    EXPECT_EQ(rig.emulator->RequestCount(RequestKind::Complete), 1u);
    EXPECT_EQ(rig.emulator->FirmwareVersion(), kCarriedFirmware);
}

TEST(UiRequestTest, RequestWhileTheQuestionIsOpenIsIgnored) {
    UiRig rig("firmware=01001B59");  // same version: the request asks
    rig.StartLog();
    auto dialog = rig.MakeDialog();
    // The answering function needs a plain pointer to call back into the dialog. It is used only
    // while a box is open inside DoModal, when the dialog is still owned by this test.
    CFlashDlg* raw = dialog.get();
    // The box has no owner: the user presses Upgrade again before answering.
    rig.ui.AnswerBoxes([raw](const BoxCall&) {
        // Enters OnOK again from within the first OnOK's question. Were the second request not
        // ignored, it would ask too, its answer would press again, and the calls would nest
        // without end.
        raw->OnOK();
        return true;
    });
    dialog->SetOptions(false, true, false, nullptr, 0);
    UpgradeThenClose(rig, *dialog);

    EXPECT_EQ(dialog->DoModal(), kEndClosed);
    dialog.reset();

    const std::string log = rig.StopLog();
    EXPECT_EQ(rig.ui.Boxes().size(), 1u);
    EXPECT_EQ(Occurrences(log, "request already waiting for an answer, request ignored\n"), 1u);
    EXPECT_EQ(Occurrences(log, "Thread creation OK"), 1u);
    EXPECT_EQ(rig.emulator->RequestCount(RequestKind::Start), 1u);
}

// Only the first start request fails, so the first press ends in an error and the second must get
// a new worker and succeed.
TEST(UiRequestTest, RequestAfterTheWorkerEndedStartsANewOne) {
    UiRig rig("transport=legacy;fail=start@1;firmware=01001B58");
    rig.StartLog();
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(false, true, false, nullptr, 0);
    const std::string cannotStart = rig.resources->LoadText(IDS_CANNOT_START);
    rig.ui.AfterInit(FakeUi::PressUpgrade());
    // Both conditions matter: a press while the worker still runs would be ignored, and the box
    // shows that the first run got as far as its failure.
    rig.ui.When(
        [&] {
            const std::vector<BoxCall> boxes = rig.ui.Boxes();
            return !dialog->UpgradeRunning() && !boxes.empty() && boxes.back().text == cannotStart;
        },
        FakeUi::PressUpgrade());
    rig.ui.When([&dialog] { return !dialog->UpgradeRunning(); }, FakeUi::PressClose());

    EXPECT_EQ(dialog->DoModal(), kEndClosed);
    dialog.reset();

    EXPECT_EQ(Occurrences(rig.StopLog(), "Thread creation OK"), 2u);
    EXPECT_EQ(rig.emulator->RequestCount(RequestKind::Start), 2u);
    EXPECT_EQ(rig.emulator->FirmwareVersion(), kCarriedFirmware);
    // The status of the second run has replaced whatever the failed one left.
    EXPECT_EQ(rig.ui.StatusText(), rig.resources->LoadText(IDS_DONE));
}

// --- closing while the upgrade runs ---------------------------------------------------

TEST(UiCloseTest, CloseWhileTheWorkerRunsIsIgnoredUntilTheRunHasEnded) {
    UiRig rig("firmware=01001B58");
    rig.io->HoldAfterData(10);
    rig.StartLog();
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(false, true, false, nullptr, 0);
    // Starts as true so that the test fails if the step that sets it never runs.
    bool endedWhileRunning = true;
    rig.ui.AfterInit(FakeUi::PressUpgrade());
    rig.ui.When([&rig] { return rig.io->Holding(); },
                [&rig, &endedWhileRunning](MainViewEvents& handler) {
                    handler.OnCancel();  // in the start phase Close is still enabled
                    // Read straight after the close request and before the release, while the
                    // worker is still held: an end code here would mean that the dialog closed
                    // under a running upgrade.
                    endedWhileRunning = rig.ui.EndCode().has_value();
                    rig.io->Release();
                });
    // The same request is honoured once the run has ended, which is what lets DoModal return.
    rig.ui.When([&dialog] { return !dialog->UpgradeRunning(); }, FakeUi::PressClose());

    EXPECT_EQ(dialog->DoModal(), kEndClosed);
    EXPECT_FALSE(endedWhileRunning);
    EXPECT_EQ(rig.emulator->FirmwareVersion(), kCarriedFirmware);  // the run went to its end
    EXPECT_EQ(rig.ui.StatusText(), rig.resources->LoadText(IDS_DONE));
    dialog.reset();
    const std::string log = rig.StopLog();
    EXPECT_NE(log.find("OnCancel - upgrade running, request ignored\n"), std::string::npos);
}

// --- destruction -----------------------------------------------------------------------

TEST(UiDestructorTest, WaitsForTheWorkerToEnd) {
    UiRig rig("firmware=01001B58");
    rig.io->HoldAfterData(10);
    rig.StartLog();
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(false, true, false, nullptr, 0);
    // A window that goes away under a running worker, as when the system
    // ends the session.
    dialog->OnInitDialog(rig.ui.OpenView());
    // The device is older than the image, so the request asks nothing and starts the worker at
    // once.
    dialog->OnOK();
    // The worker must be held in the middle of its work before the view goes away, or it might
    // already have ended and leave the destructor nothing to wait for.
    ASSERT_TRUE(rig.ui.WaitFor([&rig] { return rig.io->Holding(); }));
    rig.ui.DestroyView();
    ASSERT_TRUE(dialog->UpgradeRunning());
    // Marks how many waits were recorded before destruction, so the check below looks only at
    // later ones.
    const std::size_t sleeps = rig.virtualClock.Sleeps().size();

    // The worker goes on only once the destructor has begun.
    std::atomic<bool> destroying{false};
    // Needed because the destructor blocks this thread until the worker ends, and the worker is
    // held: something else has to release it. The fatal assertions come before this line, since
    // leaving the test with an unjoined std::thread would terminate the program.
    std::thread releaser([&] {
        while (!destroying) std::this_thread::yield();
        // The flag is set just before the destructor is entered, so this short real wait gives the
        // destructor time to write its log line before the worker can go on. The order check at
        // the end relies on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rig.io->Release();
    });
    destroying = true;
    dialog.reset();
    // Joined before the flag and the rig, which the thread uses by reference, go out of scope.
    releaser.join();

    EXPECT_EQ(rig.emulator->LastCompletion(), Completion::Applied);  // the run went to its end
    EXPECT_EQ(rig.emulator->OpenHandleCount(), 0u);             // and the device is closed
    // The wait is a join: the only waits since are the run's own (the re-detection's).
    const std::vector<std::uint32_t> all = rig.virtualClock.Sleeps();
    // A destructor that polled with sleeps of its own would add a wait of another length to this
    // list.
    for (std::size_t i = sleeps; i < all.size(); ++i) {
        EXPECT_TRUE(all[i] == kDriverReloadWaitMs || all[i] == kDriverProbeIntervalMs) << all[i];
    }
    const std::string log = rig.StopLog();
    const std::size_t destructor = log.find("CFlashDlg::~CFlashDlg\n");
    const std::size_t workerDone = log.find("CFlashDlg::FlashFirmwareThreadProc - Done");
    ASSERT_NE(destructor, std::string::npos);
    ASSERT_NE(workerDone, std::string::npos);
    // The destructor's first line stands before the worker's last one, so the worker really did
    // finish during destruction and not before it.
    EXPECT_LT(destructor, workerDone);
}

TEST(UiDestructorTest, NoWorkerNothingToWaitFor) {
    UiRig rig("transport=none");
    auto dialog = rig.MakeDialog();
    dialog->SetOptions(true, true, false, nullptr, 0);
    dialog->OnInitDialog(rig.ui.OpenView());
    const std::size_t sleeps = rig.virtualClock.Sleeps().size();
    dialog.reset();
    // With no device no worker was started, and destruction must then add no wait at all.
    EXPECT_EQ(rig.virtualClock.Sleeps().size(), sleeps);
}

}  // namespace
}  // namespace tavrin
