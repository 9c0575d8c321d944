// The contract of platform/view.h that every user interface keeps, as one
// typed suite: the first end code wins, the dialog runs no event once ended,
// the view is inert once the dialog is gone, About opens nothing after the
// end, the strip goes with its dialog, and an exception out of an event ends
// the dialog and is thrown again. Each back end instantiates it with a class
// that drives and reads its user interface:
//   static bool Available(std::string* why);  // false: skipped, saying why
//   UserInterface& Ui();
//   void PressUpgrade(MainView& view);  // from OnInitDialog: a press once the loop runs
//   void AwaitLoop(MainView& view);     // on a worker: until the loop waits, where it can tell
//   std::string Shown();                // what the user sees, to compare before and after
//   bool AnythingShown();               // a dialog, box or strip of the view is up
//   bool StripShown();
//   int AboutBoxes();                   // About boxes opened so far
// tests/core/fake_ui_view_contract_test.cpp (the tests' FakeUi),
// tests/linux/console_view_contract_test.cpp and
// tests/win32/win32_view_contract_test.cpp instantiate it; what only one back
// end does stays in that back end's own tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/view.h"

namespace tavrin {
namespace view_contract {

// End codes as the program's runs use them.
constexpr int kClosed = 2;
constexpr int kUpgradeComplete = 1;

constexpr auto kDeadline = std::chrono::seconds(20);  // only reached when something hangs

// A program whose every reaction to the main dialog a test sets; it notes
// the events that reach it.
class ContractEvents : public MainViewEvents {
  public:
    std::function<void(MainView&)> onInit;
    std::function<void(MainView&)> onOk;
    std::function<void(MainView&)> onCancel = [](MainView& v) { v.EndDialog(kClosed); };

    std::shared_ptr<MainView> view;
    std::vector<std::string> calls;

    void OnInitDialog(std::shared_ptr<MainView> v) override {
        view = v;
        calls.push_back("init");
        if (onInit) onInit(*v);
    }
    void OnOK() override { Note("ok", onOk); }
    void OnCancel() override { Note("cancel", onCancel); }
    void OnAbout() override { Note("about", nullptr); }
    bool WorkRunning() const override { return false; }

  private:
    void Note(const char* call, const std::function<void(MainView&)>& behaviour) {
        calls.push_back(call);
        if (behaviour) behaviour(*view);
    }
};

template <typename BackEnd>
class ViewContract : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!BackEnd::Available(&why)) GTEST_SKIP() << why;
    }

    // A dialog whose init presses Upgrade and whose OnOK runs `onOk`, run to
    // its end; returns the end code.
    static int RunPressingUpgrade(BackEnd& backEnd, ContractEvents& events,
                                  std::function<void(MainView&)> onOk) {
        events.onInit = [&backEnd](MainView& v) { backEnd.PressUpgrade(v); };
        events.onOk = std::move(onOk);
        return backEnd.Ui().RunMainDialog(events, DialogPresentation::Interactive);
    }
};

TYPED_TEST_SUITE_P(ViewContract);

// Ended twice in its initialisation, on the dialog's thread and from a
// worker, in either order: the first code is the one returned, and the loop
// hands the program no event.
TYPED_TEST_P(ViewContract, TheFirstEndCodeWins) {
    for (const bool workerFirst : {true, false}) {
        SCOPED_TRACE(workerFirst ? "worker first" : "dialog's thread first");
        TypeParam backEnd;
        ContractEvents events;
        events.onInit = [workerFirst](MainView& v) {
            const auto fromWorker = [&v] { std::thread([&v] { v.EndDialog(3); }).join(); };
            if (workerFirst) fromWorker();
            v.EndDialog(kClosed);
            v.EndDialog(8);
            if (!workerFirst) fromWorker();
        };
        EXPECT_EQ(backEnd.Ui().RunMainDialog(events, DialogPresentation::Interactive), workerFirst ? 3 : kClosed);
        EXPECT_EQ(events.calls, std::vector<std::string>{"init"});
    }
}

// A press already on its way when the initialisation ends the dialog is
// never handled: the loop returns before it takes input.
TYPED_TEST_P(ViewContract, EndedDuringInitialisationRunsNoEvent) {
    TypeParam backEnd;
    ContractEvents events;
    events.onInit = [&backEnd](MainView& v) {
        backEnd.PressUpgrade(v);  // were the loop to run, this press would end it with 99
        v.EndDialog(7);
    };
    events.onOk = [](MainView& v) { v.EndDialog(99); };
    EXPECT_EQ(backEnd.Ui().RunMainDialog(events, DialogPresentation::Interactive), 7);
    EXPECT_EQ(events.calls, std::vector<std::string>{"init"});
}

// A worker ends the dialog while the initialisation runs (the loop ends once
// it starts) or while the loop waits (it wakes); its first code wins.
TYPED_TEST_P(ViewContract, AWorkerEndsTheLoopBeforeOrWhileItWaits) {
    {
        SCOPED_TRACE("during the initialisation");
        TypeParam backEnd;
        ContractEvents events;
        events.onInit = [](MainView& v) {
            std::thread([&v] { v.EndDialog(kUpgradeComplete); }).join();
        };
        EXPECT_EQ(backEnd.Ui().RunMainDialog(events, DialogPresentation::Interactive), kUpgradeComplete);
    }
    {
        SCOPED_TRACE("while the loop waits");
        TypeParam backEnd;
        ContractEvents events;
        std::thread worker;
        events.onInit = [&](MainView&) {
            worker = std::thread([view = events.view, &backEnd] {
                backEnd.AwaitLoop(*view);
                view->EndDialog(8);
                view->EndDialog(9);
            });
        };
        EXPECT_EQ(backEnd.Ui().RunMainDialog(events, DialogPresentation::Interactive), 8);
        worker.join();
        EXPECT_EQ(events.calls, std::vector<std::string>{"init"});
    }
}

// Once the dialog is gone every call does nothing, from its own thread and
// from a worker: nothing shown changes, no strip opens, no box comes.
TYPED_TEST_P(ViewContract, EveryCallDoesNothingOnceTheDialogIsGone) {
    TypeParam backEnd;
    ContractEvents events;
    ASSERT_EQ(this->RunPressingUpgrade(backEnd, events, [](MainView& v) { v.EndDialog(5); }), 5);
    ASSERT_EQ(events.calls, (std::vector<std::string>{"init", "ok"}));
    const std::shared_ptr<MainView> view = events.view;
    const std::string before = backEnd.Shown();
    const int aboutBefore = backEnd.AboutBoxes();

    // True when every call returned, none opened a strip and nothing is up.
    const auto everyCall = [view, &backEnd] {
        view->ShowStatus("late");
        view->ShowDeviceVersion("late");
        view->EnableButton(ViewButton::Upgrade, true);
        view->OfferAbout("late");
        view->BeginProgress(10);
        view->StepProgress();
        view->EndProgress();
        view->ShowAbout();  // would wait for a person: no box may come
        view->EndDialog(3);
        const bool opened = view->OpenStrip(10);
        view->StepStrip();
        view->CloseStrip();
        return !opened && !backEnd.AnythingShown();
    };
    EXPECT_TRUE(everyCall());
    auto fromWorker = std::async(std::launch::async, everyCall);
    ASSERT_EQ(fromWorker.wait_for(kDeadline), std::future_status::ready);
    EXPECT_TRUE(fromWorker.get());
    EXPECT_EQ(backEnd.Shown(), before);
    EXPECT_EQ(backEnd.AboutBoxes(), aboutBefore);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"init", "ok"}));
}

// About opens its box while the dialog lives and nothing once the dialog
// has been ended, even before the loop has taken it down.
TYPED_TEST_P(ViewContract, AboutOpensNothingOnceTheDialogHasEnded) {
    TypeParam backEnd;
    ContractEvents events;
    int whileAlive = -1;
    int afterTheEnd = -1;
    const int end = this->RunPressingUpgrade(backEnd, events, [&](MainView& v) {
        v.OfferAbout("About");
        v.ShowAbout();
        whileAlive = backEnd.AboutBoxes();
        v.EndDialog(kClosed);
        v.ShowAbout();
        afterTheEnd = backEnd.AboutBoxes();
    });
    EXPECT_EQ(end, kClosed);
    EXPECT_EQ(whileAlive, 1);  // the count sees a box: its 1 below is no accident
    EXPECT_EQ(afterTheEnd, 1);
    EXPECT_EQ(backEnd.AboutBoxes(), 1);
}

// A strip open when its dialog ends goes with it, and none opens after.
TYPED_TEST_P(ViewContract, TheStripGoesWithItsDialog) {
    TypeParam backEnd;
    ContractEvents events;
    bool opened = false;
    bool shownWhileOpen = false;
    events.onInit = [&](MainView& v) {
        opened = v.OpenStrip(4);
        v.StepStrip();
        shownWhileOpen = backEnd.StripShown();
        backEnd.PressUpgrade(v);
    };
    events.onOk = [](MainView& v) { v.EndDialog(kClosed); };
    EXPECT_EQ(backEnd.Ui().RunMainDialog(events, DialogPresentation::Interactive), kClosed);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(shownWhileOpen);
    EXPECT_FALSE(backEnd.StripShown());
    EXPECT_FALSE(backEnd.AnythingShown());
    const std::string before = backEnd.Shown();
    EXPECT_FALSE(events.view->OpenStrip(4));
    events.view->StepStrip();
    EXPECT_FALSE(backEnd.StripShown());
    EXPECT_EQ(backEnd.Shown(), before);
}

// An exception out of an event, the initialisation's or a button's, ends
// the dialog and is thrown again from RunMainDialog; the view is inert.
TYPED_TEST_P(ViewContract, AnExceptionFromAnEventEndsTheDialogAndIsThrownAgain) {
    for (const bool fromInit : {true, false}) {
        SCOPED_TRACE(fromInit ? "from OnInitDialog" : "from OnOK");
        TypeParam backEnd;
        ContractEvents events;
        events.onInit = [fromInit, &backEnd](MainView& v) {
            if (fromInit) throw std::runtime_error("from OnInitDialog");
            backEnd.PressUpgrade(v);
        };
        events.onOk = [](MainView&) { throw std::runtime_error("from OnOK"); };
        EXPECT_THROW(backEnd.Ui().RunMainDialog(events, DialogPresentation::Interactive), std::runtime_error);
        const std::vector<std::string> expected =
            fromInit ? std::vector<std::string>{"init"} : std::vector<std::string>{"init", "ok"};
        EXPECT_EQ(events.calls, expected);
        ASSERT_NE(events.view, nullptr);
        EXPECT_FALSE(backEnd.AnythingShown());
        const std::string before = backEnd.Shown();
        events.view->ShowStatus("late");
        EXPECT_FALSE(events.view->OpenStrip(4));
        EXPECT_EQ(backEnd.Shown(), before);
    }
}

REGISTER_TYPED_TEST_SUITE_P(ViewContract, TheFirstEndCodeWins,
                            EndedDuringInitialisationRunsNoEvent,
                            AWorkerEndsTheLoopBeforeOrWhileItWaits,
                            EveryCallDoesNothingOnceTheDialogIsGone,
                            AboutOpensNothingOnceTheDialogHasEnded, TheStripGoesWithItsDialog,
                            AnExceptionFromAnEventEndsTheDialogAndIsThrownAgain);

}  // namespace view_contract
}  // namespace tavrin
