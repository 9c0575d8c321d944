// The Win32 back end of the user interface on the real templates of the
// executable, driven through the view: the modal loop, calls from the
// dialog's thread and from a worker, the progress strip, the About box and
// the notices. What every interface keeps (ends, an inert view, exceptions)
// is the view's contract, run here by win32_view_contract_test.cpp. Needs a
// display (Xvfb under wine); skipped without one.

// clang-format off
#include "platform/win32/win32_main_view.h"  // windows.h, which commctrl.h needs first
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/win32_strip_placement.h"
#include "platform/win32/win32_user_interface.h"
#include "platform/win32/win32_window_layout.h"
#include "res/resource_ids.h"

namespace tavrin {
namespace {

constexpr auto kDeadline = std::chrono::seconds(20);  // only reached when something hangs

// End codes as the program's runs use them.
constexpr int kClosed = 2;
constexpr int kUpgradeComplete = 1;
// Neither IDOK (1) nor IDCANCEL (2), so a run that returns 3 was ended by a test's own EndDialog
// and not by a button's id.
constexpr int kSilentOutcome = 3;

// A program whose every reaction to the main dialog a test sets.
class StandInEvents : public MainViewEvents {
  public:
    // A reaction left unset is skipped. With no onCancel, for example, a Cancel is noted but
    // nothing here ends the dialog. The view comes as a shared_ptr so that a worker can hold a
    // reference of its own.
    std::function<void(std::shared_ptr<MainView>)> onInit;
    std::function<void()> onOK;
    std::function<void()> onCancel;
    std::function<void()> onAbout;

    // Stays set after the dialog has ended, so tests can still ask for its handle. It is null as
    // long as OnInitDialog has not run.
    std::shared_ptr<MainView> view;
    // Holds button and About events only. The initialisation is not noted, so an empty list means
    // that no input reached the program.
    std::vector<std::string> events;

    void OnInitDialog(std::shared_ptr<MainView> v) override {
        view = v;
        // Runs after `view` is stored, so whatever onInit starts can already use `events.view`.
        if (onInit) onInit(v);
    }
    void OnOK() override {
        // Noted before the reaction runs, so the order stays that of arrival even when the
        // reaction ends the dialog or opens a box that waits.
        events.push_back("OK");
        if (onOK) onOK();
    }
    void OnCancel() override {
        events.push_back("Cancel");
        if (onCancel) onCancel();
    }
    void OnAbout() override {
        events.push_back("About");
        if (onAbout) onAbout();
    }
    bool WorkRunning() const override { return false; }
};

HWND HandleOf(MainView& view) {
    // The reference cast throws std::bad_cast for a view of another back end. Some tests compare
    // this handle after the run, so they count on Handle() keeping its value once the window is
    // destroyed.
    return dynamic_cast<Win32MainView&>(view).Handle();
}

std::string ItemText(HWND dialog, int controlId) {
    // Zero-filled, so a missing control reads as an empty string. Texts longer than 255 characters
    // are cut.
    char text[256] = {};
    GetDlgItemTextA(dialog, controlId, text, sizeof text);
    return text;
}

std::string WindowText(HWND hwnd) {
    char text[256] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

bool IsDialogClass(HWND hwnd) {
    char name[16] = {};
    GetClassNameA(hwnd, name, sizeof name);
    // "#32770" is the system's window class for dialogs, and message boxes have it too, so one
    // search finds the main dialog, the strip, the About box and the notices. A longer class name
    // is cut to 15 characters and still cannot match.
    return std::string(name) == "#32770";
}

// The first two fields are the filter, the last two the result. With several matches `found` is
// the last one enumerated, so it names a particular window only when `count` is 1 or `except`
// rules out the others.
struct DialogSearch {
    HWND except;
    bool visibleOnly;
    HWND found;
    int count;
};

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<DialogSearch*>(param);
    // TRUE goes on to the next window. The search never stops early, because `count` needs every
    // match.
    if (hwnd == search->except || !IsDialogClass(hwnd)) return TRUE;
    if (search->visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
    search->found = hwnd;
    ++search->count;
    return TRUE;
}

// The dialog-class windows of `threadId` other than `except`: how many, and
// one of them.
DialogSearch DialogsOfThread(DWORD threadId, bool visibleOnly, HWND except = nullptr) {
    DialogSearch search{except, visibleOnly, nullptr, 0};
    // The enumeration calls FindDialog for the thread's top-level windows, owned ones included,
    // and returns when it is done, so passing the address of a local is enough.
    EnumThreadWindows(threadId, FindDialog, reinterpret_cast<LPARAM>(&search));
    return search;
}

// Waits, polling, until a visible dialog-class window of `threadId` other
// than `except` exists; null when none comes within `polls` milliseconds.
HWND WaitForDialogOfThread(DWORD threadId, HWND except = nullptr, int polls = 10000) {
    for (int i = 0; i < polls; ++i) {
        // Looks before it sleeps, so a box already up is returned at once. Only visible windows
        // count, because a dialog's window exists for a while before it is shown.
        HWND found = DialogsOfThread(threadId, true, except).found;
        if (found != nullptr) return found;
        Sleep(1);
    }
    return nullptr;
}

class WinViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A popup without WS_VISIBLE, so nothing appears on the screen. Where no window can be
        // created the skip in SetUp keeps the test body from running.
        HWND trial = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        if (trial == nullptr) GTEST_SKIP() << "no display to create windows on";
        DestroyWindow(trial);
    }

    Win32UserInterface ui_;
};

// What a caller sees of the dialog after changing it through the view.
struct Observed {
    std::string statusText;
    std::string versionText;
    bool upgradeEnabled = false;
    // The starting values are chosen to fail the checks: true where false is expected, -1 where 0
    // is, 0 where a number is. A reading that was never taken therefore cannot pass for a good
    // one.
    bool closeEnabled = true;
    bool closeEnabledAgain = false;
    std::intptr_t positionAfterBegin = -1;
    std::intptr_t upperLimit = 0;
    std::intptr_t lowerLimit = -1;
    std::intptr_t positionAfterSteps = 0;
    std::intptr_t positionAfterEnd = 0;
    bool visibleAfterStep = false;
    unsigned lastMenuCommand = 0;
    std::string lastMenuText;
    bool separatorBeforeIt = false;
    int menuItemsAdded = 0;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    HICON dragIcon = nullptr;
};

// Every MainView call that changes the dialog, then reads the window back
// with plain Win32 calls; ends the dialog with kSilentOutcome.
void ChangeAndReadBack(MainView& view, Observed* seen) {
    HWND dialog = HandleOf(view);
    // FALSE asks for the window's own copy of the system menu, the one the About item is added to.
    // The count taken before the calls makes the later check independent of how many items the
    // system puts there.
    HMENU menu = GetSystemMenu(dialog, FALSE);
    const int itemsBefore = GetMenuItemCount(menu);
    // A bar somewhere else before the run: Begin must put all of it back.
    SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETRANGE32, 0, 50);
    // With these values left in place the readings below would differ: the position after Begin
    // would be 20 and not 0, and three steps of 7 would add 21 and not 3.
    SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, 20, 0);
    SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETSTEP, 7, 0);

    view.ShowStatus("Upgrading in progress, please wait...");
    view.ShowDeviceVersion("Current Firmware Version: 1.2.131025");
    view.EnableButton(ViewButton::Upgrade, true);
    view.EnableButton(ViewButton::Close, false);
    // Read straight after the call, also from the worker, so a view call must have taken effect by
    // the time it returns. Both states of Close are read because a button that was enabled all
    // along would pass a single check.
    seen->closeEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_CLOSE)) != FALSE;
    view.EnableButton(ViewButton::Close, true);
    seen->closeEnabledAgain = IsWindowEnabled(GetDlgItem(dialog, IDC_CLOSE)) != FALSE;
    view.OfferAbout("&About Tavrin USB Device Firmware Upgrade...");

    view.BeginProgress(100000);
    seen->positionAfterBegin = SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_GETPOS, 0, 0);
    // PBM_GETRANGE returns the upper limit when wParam is FALSE and the lower one when it is TRUE.
    seen->upperLimit = SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_GETRANGE, FALSE, 0);
    seen->lowerLimit = SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_GETRANGE, TRUE, 0);
    for (int i = 0; i < 3; ++i) view.StepProgress();
    // A dialog is normally shown only after its initialisation returns. In the run on the dialog's
    // own thread that has not happened yet, so a visible window here is the work of the view
    // calls.
    seen->visibleAfterStep = IsWindowVisible(dialog) != FALSE;
    seen->positionAfterSteps = SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_GETPOS, 0, 0);
    view.EndProgress();
    seen->positionAfterEnd = SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_GETPOS, 0, 0);

    seen->statusText = ItemText(dialog, IDC_STATUS_TEXT);
    seen->versionText = ItemText(dialog, IDC_FIRMWARE_VERSION);
    seen->upgradeEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_UPGRADE)) != FALSE;

    // Items are addressed by position from the end: the About item is expected at `count - 1` and
    // its separator at `count - 2`.
    const int count = GetMenuItemCount(menu);
    seen->menuItemsAdded = count - itemsBefore;
    seen->lastMenuCommand = GetMenuItemID(menu, count - 1);
    char text[128] = {};
    GetMenuStringA(menu, count - 1, text, sizeof text, MF_BYPOSITION);
    seen->lastMenuText = text;
    seen->separatorBeforeIt = (GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR) != 0;

    seen->bigIcon = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0));
    seen->smallIcon = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0));
    // WM_QUERYDRAGICON asks for the icon that stands for a minimised window. It is a separate
    // message from WM_GETICON, so the dialog's answer to it is checked separately.
    seen->dragIcon = reinterpret_cast<HICON>(SendMessageA(dialog, WM_QUERYDRAGICON, 0, 0));

    // Has to come last. In the worker's run the dialog's thread may destroy the window as soon as
    // this call is made, and any reading after it could meet a dead handle.
    view.EndDialog(kSilentOutcome);
}

// The parameter says who calls the view: true for a worker, false for the dialog's own thread.
// Both runs must give the same readings.
class WinViewCallerTest : public WinViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WinViewCallerTest, CallsChangeTheDialogAndEndItWithTheirCode) {
    const bool fromWorker = GetParam();
    StandInEvents events;
    Observed seen;
    std::thread worker;
    events.onInit = [&](std::shared_ptr<MainView> view) {
        if (fromWorker) {
            // The worker owns its copy of the shared_ptr but only refers to `seen`, which is why
            // the test joins it before reading or leaving the scope. The initialisation returns
            // meanwhile, and the loop then serves the worker's calls.
            worker = std::thread([view, &seen] { ChangeAndReadBack(*view, &seen); });
        } else {
            ChangeAndReadBack(*view, &seen);
        }
    };

    EXPECT_EQ(ui_.RunMainDialog(events, DialogPresentation::Interactive), kSilentOutcome);
    // Joining before the checks makes the worker's last writes to `seen` visible here. In the run
    // on the dialog's thread no worker was started and there is nothing to join.
    if (worker.joinable()) worker.join();

    EXPECT_EQ(seen.statusText, "Upgrading in progress, please wait...");
    EXPECT_EQ(seen.versionText, "Current Firmware Version: 1.2.131025");
    EXPECT_TRUE(seen.upgradeEnabled);
    EXPECT_FALSE(seen.closeEnabled);
    EXPECT_TRUE(seen.closeEnabledAgain);
    EXPECT_EQ(seen.positionAfterBegin, 0);
    EXPECT_EQ(seen.lowerLimit, 0);
    EXPECT_EQ(seen.upperLimit, 100000);  // above 16 bits: the 32-bit range took
    EXPECT_EQ(seen.positionAfterSteps, 3);  // one at a time
    EXPECT_EQ(seen.positionAfterEnd, 3);    // the bar stays where it got to
    EXPECT_TRUE(seen.visibleAfterStep);
    // The separator and the About item.
    EXPECT_EQ(seen.menuItemsAdded, 2);
    EXPECT_EQ(seen.lastMenuCommand, kAboutMenuCommand);
    // The number is checked beside the constant because other tests in this file post 16 directly
    // as the About command.
    EXPECT_EQ(seen.lastMenuCommand, 16u);
    EXPECT_EQ(seen.lastMenuText, "&About Tavrin USB Device Firmware Upgrade...");
    EXPECT_TRUE(seen.separatorBeforeIt);
    // the program's icon, set by the back end when it made the dialog
    EXPECT_EQ(seen.bigIcon, LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_APP_ICON)));
    EXPECT_NE(seen.bigIcon, nullptr);
    EXPECT_EQ(seen.smallIcon, seen.bigIcon);
    EXPECT_EQ(seen.dragIcon, seen.bigIcon);
    EXPECT_TRUE(events.events.empty());  // nothing but the calls above happened
    // RunMainDialog returns only once the window is destroyed, not merely hidden.
    EXPECT_FALSE(IsWindow(HandleOf(*events.view)));
}

INSTANTIATE_TEST_SUITE_P(FromDialogThreadAndWorker, WinViewCallerTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Worker" : "DialogThread";
                         });

// Records the texts SetDlgItemTextA gives the controls of this thread.
std::vector<std::string>* gSetTexts = nullptr;

// A hook procedure gets no pointer from its installer, so the list is reached through the global.
// Only HC_ACTION carries a message, and for WM_SETTEXT the inner lParam is the text. A null text
// is left out, since no std::string can be built from it.
LRESULT CALLBACK RecordSetText(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_SETTEXT && gSetTexts != nullptr &&
        call->lParam != 0) {
        gSetTexts->push_back(reinterpret_cast<const char*>(call->lParam));
    }
    // Passed on whether or not it was recorded, so that other hooks still see the message.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(WinViewTest, CallWaitingOnTheDialogThreadIsReleasedWhenTheWindowIsDestroyed) {
    std::vector<std::string> texts;
    gSetTexts = &texts;
    // The hook covers this thread only, and RunMainDialog runs the dialog on it. A text is
    // therefore recorded when the dialog's thread itself sets it, not merely because a worker has
    // asked for it.
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, RecordSetText, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);

    StandInEvents events;
    std::future<void> waiting;
    bool sawPendingCall = false;
    events.onInit = [&](std::shared_ptr<MainView> view) {
        waiting = std::async(std::launch::async, [view] { view->ShowStatus("never shown"); });
        // The dialog's thread does not pump while it initialises, so the call
        // stays queued; ending here destroys the window without running it.
        for (int i = 0; i < 10000 && !sawPendingCall; ++i) {
            // The high word tells what is in the queue now, the low word only what has arrived
            // since the last look. QS_SENDMESSAGE stands for a message sent by another thread.
            // Neither this query nor Sleep delivers it, so the worker stays blocked. Ending before
            // the flag is seen would test a call made after the end, not one caught by it.
            sawPendingCall = (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0;
            if (!sawPendingCall) Sleep(1);
        }
        // Proves that the hook records: without this one hit, finding no "never shown" would mean
        // nothing.
        view->ShowStatus("shown");
        view->EndDialog(4);
    };

    EXPECT_EQ(ui_.RunMainDialog(events, DialogPresentation::Interactive), 4);
    UnhookWindowsHookEx(hook);
    // Cleared after the hook is removed, because the pointer refers to a vector local to this
    // test.
    gSetTexts = nullptr;
    ASSERT_TRUE(sawPendingCall);
    // A bounded wait, so that a worker still stuck in ShowStatus is reported as a failure here.
    ASSERT_EQ(waiting.wait_for(kDeadline), std::future_status::ready);
    // The hook sees the dialog thread's own call: the request never ran.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "shown"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "never shown"), 0);
}

TEST_F(WinViewTest, ButtonsAndTheAboutItemReachTheEvents) {
    StandInEvents events;
    events.onInit = [](std::shared_ptr<MainView> view) {
        HWND dialog = HandleOf(*view);
        // Posted, not sent: the messages wait in the queue until the loop runs and are then
        // handled in this order, which is what fixes the order of the expected events.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        PostMessageA(dialog, WM_SYSCOMMAND, 16, 0);
        PostMessageA(dialog, WM_SYSCOMMAND, 16 | 3, 0);  // the low bits are the system's
        PostMessageA(dialog, WM_SYSCOMMAND, 32, 0);      // another command of the program's
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FIRMWARE_VERSION, EN_CHANGE), 0);
        PostMessageA(dialog, WM_CLOSE, 0, 0);  // the close box: becomes IDCANCEL
    };
    // The close message was posted last, so the dialog ends only after the other five have been
    // handled. OK and About have no reaction set and leave it open.
    events.onCancel = [&] { events.view->EndDialog(kClosed); };

    EXPECT_EQ(ui_.RunMainDialog(events, DialogPresentation::Interactive), kClosed);
    // Six messages give four events. 16 | 3 is 19, which without its low four bits is 16 again and
    // so a second About. Command 32 and the text field's change notice give none.
    EXPECT_EQ(events.events, (std::vector<std::string>{"OK", "About", "About", "Cancel"}));
}

TEST_F(WinViewTest, DialogIsCentredOnTheScreenOnceInitialised) {
    StandInEvents events;
    RECT window{};
    RECT area{};
    events.onInit = [](std::shared_ptr<MainView> v) {
        // A bare IDOK is a full button click, because BN_CLICKED is 0 in the high word. The
        // measuring waits for this press, since the position is settled only once the
        // initialisation is over.
        PostMessageA(HandleOf(*v), WM_COMMAND, IDOK, 0);
    };
    events.onOK = [&] {
        HWND dialog = HandleOf(*events.view);
        GetWindowRect(dialog, &window);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoA(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
        // The work area, which leaves out the taskbar, and not the whole monitor.
        area = monitor.rcWork;
        events.view->EndDialog(kClosed);
    };

    ASSERT_EQ(ui_.RunMainDialog(events, DialogPresentation::Interactive), kClosed);
    // One pixel of slack for an odd remainder: a window 301 wide in an area of 1024 leaves 723,
    // which splits into 361 and 362.
    EXPECT_NEAR(window.left - area.left, area.right - window.right, 1);
    EXPECT_NEAR(window.top - area.top, area.bottom - window.bottom, 1);
    // Had the rectangles never been filled in, their zeros would satisfy both centring checks.
    // This one would fail.
    EXPECT_GT(window.right - window.left, 0);
}

TEST_F(WinViewTest, MissingTemplateGivesMinusOne) {
    // The number of a dialog template that the executable does not have.
    Win32UserInterface ui(4242);
    StandInEvents events;
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Interactive), -1);
    // No window was made, so the program was never handed a view.
    EXPECT_EQ(events.view, nullptr);
}

TEST(WinViewIconTest, MinimisedIconIsCentredRoundingTowardZero) {
    struct Case {
        int client, icon, expected;
    };
    // The expected value is (client - icon + 1) / 2 with C++ division. A client of 30 gives -1 / 2
    // = 0 and one of 28 gives -3 / 2 = -1, where rounding down would give -1 and -2.
    for (const Case& c : {Case{36, 32, 2}, Case{35, 32, 2}, Case{32, 32, 0}, Case{31, 32, 0},
                          Case{30, 32, 0}, Case{28, 32, -1}}) {
        // The height is 4 more than the width, so a function that mixed up the two would give a
        // wrong x: for 36 by 40, 4 in place of 2.
        const POINT origin = MinimisedIconOrigin(c.client, c.client + 4, c.icon, c.icon);
        EXPECT_EQ(origin.x, c.expected) << "client " << c.client;
        EXPECT_EQ(origin.y, (c.client + 4 - c.icon + 1) / 2) << "client " << c.client;
    }
}

// What the worker sees of the strip it opens and drives.
struct StripSeen {
    bool opened = false;
    int windows = 0;
    bool visibleAfterOpen = true;
    bool visibleAfterFirstStep = false;
    HWND owner = nullptr;
    std::intptr_t positionAfterOpen = -1;
    std::intptr_t upperLimit = 0;
    std::intptr_t positionAfterSteps = 0;
    RECT placed{};
    int screenWidth = 0;
    int screenHeight = 0;
    int windowsAfterReopen = 0;
    bool firstGoneAfterReopen = false;
    bool goneAfterClose = false;
};

TEST_F(WinViewTest, StripIsOpenedAndDrivenByTheWorker) {
    StandInEvents events;
    StripSeen seen;
    std::thread worker;
    events.onInit = [&](std::shared_ptr<MainView> view) {
        worker = std::thread([view, &seen] {
            const DWORD self = GetCurrentThreadId();
            seen.opened = view->OpenStrip(2581);
            // The strip belongs to the thread that opened it, so the search goes through the
            // worker's windows and does not meet the main dialog. Hidden windows are included
            // because the strip is not shown yet.
            const DialogSearch found = DialogsOfThread(self, false);
            seen.windows = found.count;
            HWND strip = found.found;
            if (seen.opened && strip != nullptr) {
                seen.visibleAfterOpen = IsWindowVisible(strip) != FALSE;
                seen.owner = GetWindow(strip, GW_OWNER);
                seen.positionAfterOpen = SendDlgItemMessageA(strip, IDC_PROGRESS, PBM_GETPOS, 0, 0);
                seen.upperLimit =
                    SendDlgItemMessageA(strip, IDC_PROGRESS, PBM_GETRANGE, FALSE, 0);
                GetWindowRect(strip, &seen.placed);
                seen.screenWidth = GetSystemMetrics(SM_CXSCREEN);
                seen.screenHeight = GetSystemMetrics(SM_CYSCREEN);
                view->StepStrip();
                seen.visibleAfterFirstStep = IsWindowVisible(strip) != FALSE;
                view->StepStrip();
                view->StepStrip();
                seen.positionAfterSteps =
                    SendDlgItemMessageA(strip, IDC_PROGRESS, PBM_GETPOS, 0, 0);

                // One strip at a time: opening again takes the first down.
                view->OpenStrip(10);
                seen.windowsAfterReopen = DialogsOfThread(self, false).count;
                // A count of 1 cannot tell the old strip from the new one. The dead first handle
                // shows that it was replaced.
                seen.firstGoneAfterReopen = !IsWindow(strip);
                view->CloseStrip();
                seen.goneAfterClose = DialogsOfThread(self, false).count == 0;
                view->StepStrip();  // nothing once closed
                view->CloseStrip();
            }
            // Outside the `if`, so the dialog ends even when no strip was opened. The failure then
            // shows in the assertions and not as a hang.
            view->EndDialog(kSilentOutcome);
        });
    };

    EXPECT_EQ(ui_.RunMainDialog(events, DialogPresentation::Silent), kSilentOutcome);
    worker.join();

    ASSERT_TRUE(seen.opened);
    // The fields below were filled in only if the strip was found, so the test stops here
    // otherwise.
    ASSERT_EQ(seen.windows, 1);
    EXPECT_FALSE(seen.visibleAfterOpen);  // hidden until the first step
    EXPECT_TRUE(seen.visibleAfterFirstStep);
    EXPECT_EQ(seen.owner, HandleOf(*events.view));
    EXPECT_EQ(seen.positionAfterOpen, 0);
    EXPECT_EQ(seen.upperLimit, 2581);
    EXPECT_EQ(seen.positionAfterSteps, 3);
    // centred, its middle kStripBottomMargin above the bottom of the screen
    const int width = seen.placed.right - seen.placed.left;
    const int height = seen.placed.bottom - seen.placed.top;
    EXPECT_GT(width, 0);
    // Each half is rounded on its own: with a screen of 1024 and a strip of 301 this is 512 - 150
    // = 362, while (1024 - 301) / 2 would be 361.
    EXPECT_EQ(seen.placed.left, seen.screenWidth / 2 - width / 2);
    EXPECT_EQ(seen.placed.top, seen.screenHeight - height / 2 - kStripBottomMargin);
    EXPECT_EQ(seen.windowsAfterReopen, 1);
    EXPECT_TRUE(seen.firstGoneAfterReopen);
    EXPECT_TRUE(seen.goneAfterClose);
}

// What a helper thread sees of the About box while it is up.
struct AboutSeen {
    bool found = false;
    bool hasOkButton = false;
    HWND owner = nullptr;
    bool ownerEnabled = true;
    RECT box{};
    RECT ownerRect{};
};

// On a helper thread: waits for the About box that thread `self` opens over
// `mainDialog`, notes what it sees, then presses `button` in it.
std::future<AboutSeen> SeeAboutBoxThenPress(DWORD self, HWND mainDialog, WPARAM button) {
    // launch::async is needed. A deferred task would start only at get(), which comes after
    // ShowAbout, and ShowAbout waits for the press this task makes.
    return std::async(std::launch::async, [self, mainDialog, button] {
        AboutSeen seen;
        // The main dialog is a visible dialog of the same thread, so it has to be excluded or it
        // would be taken for the box.
        HWND about = WaitForDialogOfThread(self, mainDialog);
        if (about == nullptr) return seen;
        seen.found = true;
        seen.hasOkButton = GetDlgItem(about, IDOK) != nullptr;
        seen.owner = GetWindow(about, GW_OWNER);
        seen.ownerEnabled = IsWindowEnabled(mainDialog) != FALSE;
        GetWindowRect(about, &seen.box);
        GetWindowRect(mainDialog, &seen.ownerRect);
        // Comes after all readings, because the press takes the box down and enables the main
        // dialog again.
        PostMessageA(about, WM_COMMAND, button, 0);
        return seen;
    });
}

class WinViewAboutBoxTest : public WinViewTest, public ::testing::WithParamInterface<int> {};

TEST_P(WinViewAboutBoxTest, AboutBoxIsModalOverTheMainDialogAndEndsOnOkOrEscape) {
    const DWORD self = GetCurrentThreadId();
    const WPARAM button = static_cast<WPARAM>(GetParam());
    StandInEvents events;
    events.onInit = [](std::shared_ptr<MainView> view) {
        // Queued until the loop runs, so OnAbout opens the box from a running dialog and not
        // during the initialisation.
        PostMessageA(HandleOf(*view), WM_SYSCOMMAND, 16, 0);
    };
    std::future<AboutSeen> closer;
    events.onAbout = [&] {
        HWND mainDialog = HandleOf(*events.view);
        // Has to start before ShowAbout, which keeps this thread busy until someone answers the
        // box.
        closer = SeeAboutBoxThenPress(self, mainDialog, button);
        events.view->ShowAbout();  // returns only once the box is ended
        events.view->EndDialog(kClosed);
    };

    ASSERT_EQ(ui_.RunMainDialog(events, DialogPresentation::Interactive), kClosed);
    // If OnAbout never ran, the future is empty and must not be waited on.
    ASSERT_TRUE(closer.valid());
    ASSERT_EQ(closer.wait_for(kDeadline), std::future_status::ready);
    const AboutSeen seen = closer.get();
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.hasOkButton);
    EXPECT_EQ(seen.owner, HandleOf(*events.view));
    EXPECT_FALSE(seen.ownerEnabled);  // modal: the main dialog takes no input meanwhile
    // The sum of two opposite edges is twice the centre, so the centres are compared without
    // rounding and may differ by half a pixel.
    EXPECT_NEAR(seen.box.left + seen.box.right, seen.ownerRect.left + seen.ownerRect.right, 1);
    EXPECT_NEAR(seen.box.top + seen.box.bottom, seen.ownerRect.top + seen.ownerRect.bottom, 1);
}

// IDCANCEL is the command a dialog receives for the Escape key.
INSTANTIATE_TEST_SUITE_P(Buttons, WinViewAboutBoxTest, ::testing::Values(IDOK, IDCANCEL));

// Centred over a main dialog dragged down past the bottom of the work area,
// the About box is moved up into the work area, whole.
TEST_F(WinViewTest, AboutBoxOverADialogAtTheBottomStaysInsideTheWorkArea) {
    const DWORD self = GetCurrentThreadId();
    StandInEvents events;
    events.onInit = [](std::shared_ptr<MainView> view) {
        PostMessageA(HandleOf(*view), WM_SYSCOMMAND, 16, 0);
    };
    RECT area{};
    std::future<AboutSeen> closer;
    events.onAbout = [&] {
        HWND mainDialog = HandleOf(*events.view);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoA(MonitorFromWindow(mainDialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
        // Leaves only the top 30 pixels of the main dialog inside the work area, so a box merely
        // centred over it would reach past the bottom.
        SetWindowPos(mainDialog, nullptr, area.left + 10, area.bottom - 30, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
        closer = SeeAboutBoxThenPress(self, mainDialog, IDOK);
        events.view->ShowAbout();
        events.view->EndDialog(kClosed);
    };

    ASSERT_EQ(ui_.RunMainDialog(events, DialogPresentation::Interactive), kClosed);
    ASSERT_TRUE(closer.valid());
    ASSERT_EQ(closer.wait_for(kDeadline), std::future_status::ready);
    const AboutSeen seen = closer.get();
    ASSERT_TRUE(seen.found);
    // Confirms the starting position. Had the dialog been kept higher up, a box inside the work
    // area would prove nothing.
    ASSERT_EQ(seen.ownerRect.top, area.bottom - 30);  // where it was dragged, half out of sight
    // An empty rectangle could meet the limits below without any box having been measured.
    EXPECT_GT(seen.box.bottom, seen.box.top);
    EXPECT_GE(seen.box.top, area.top);
    EXPECT_LE(seen.box.bottom, area.bottom);
    EXPECT_GE(seen.box.left, area.left);
    EXPECT_LE(seen.box.right, area.right);
}

// A worker ends the dialog while the About box is up: the box goes with it,
// so that nothing waits for a person.
TEST_F(WinViewTest, EndingTheDialogEndsTheAboutBoxOverIt) {
    const DWORD self = GetCurrentThreadId();
    StandInEvents events;
    events.onInit = [](std::shared_ptr<MainView> view) {
        PostMessageA(HandleOf(*view), WM_SYSCOMMAND, 16, 0);
    };
    bool aboutReturned = false;
    // Whether the box was up when the end came, and whether it stayed (then
    // pressed away, so that the test ends).
    std::future<std::pair<bool, bool>> ender;
    events.onAbout = [&] {
        std::shared_ptr<MainView> view = events.view;
        HWND mainDialog = HandleOf(*view);
        ender = std::async(std::launch::async, [self, mainDialog, view] {
            HWND box = WaitForDialogOfThread(self, mainDialog);
            // Called whether or not a box was found, so the run gets its end code in either case.
            view->EndDialog(kUpgradeComplete);
            bool stayed = box != nullptr;
            // Allows the box 5000 rounds to disappear, since another thread takes it down. With no
            // box found `stayed` is already false and the loop is skipped.
            for (int i = 0; i < 5000 && stayed; ++i) {
                stayed = IsWindow(box) != FALSE;
                if (stayed) Sleep(1);
            }
            if (stayed) PostMessageA(box, WM_COMMAND, IDOK, 0);
            return std::make_pair(box != nullptr, stayed);
        });
        // Waits in the box's own loop on the dialog's thread. RunMainDialog cannot return before
        // this does, so ending the main dialog has to end the box as well.
        view->ShowAbout();
        aboutReturned = true;
    };

    EXPECT_EQ(ui_.RunMainDialog(events, DialogPresentation::Interactive), kUpgradeComplete);
    EXPECT_TRUE(aboutReturned);
    ASSERT_EQ(ender.wait_for(kDeadline), std::future_status::ready);
    const std::pair<bool, bool> seen = ender.get();
    EXPECT_TRUE(seen.first);    // the box was up when the end came
    EXPECT_FALSE(seen.second);  // and went with the dialog
}

// --- notices ---------------------------------------------------------------------

// What a helper thread sees of a message box of thread `self` before it
// presses `button` in it.
struct BoxSeen {
    bool found = false;
    std::string caption;
    std::string text;
    bool hasOk = false;
    bool hasYes = false;
    bool hasNo = false;
    HICON icon = nullptr;
    bool topmost = false;
};

BOOL CALLBACK FindIcon(HWND child, LPARAM param) {
    char name[16] = {};
    GetClassNameA(child, name, sizeof name);
    // A message box shows both its icon and its text in Static controls. The text has no icon and
    // is passed over below. If none has one, the caller's value stays null, which the case without
    // an icon expects.
    if (std::string(name) != "Static" || !IsWindowVisible(child)) return TRUE;
    const auto icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    if (icon == nullptr) return TRUE;
    *reinterpret_cast<HICON*>(param) = icon;
    return FALSE;
}

std::future<BoxSeen> SeeBoxThenPress(DWORD self, int button) {
    return std::async(std::launch::async, [self, button] {
        BoxSeen seen;
        // Nothing is excluded: these tests run no main dialog, so the message box is the thread's
        // only visible one.
        HWND box = WaitForDialogOfThread(self);
        if (box == nullptr) return seen;
        seen.found = true;
        seen.caption = WindowText(box);
        // 0xFFFF is the control id of a message box's text.
        seen.text = ItemText(box, 0xFFFF);
        seen.hasOk = GetDlgItem(box, IDOK) != nullptr;
        seen.hasYes = GetDlgItem(box, IDYES) != nullptr;
        seen.hasNo = GetDlgItem(box, IDNO) != nullptr;
        EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&seen.icon));
        seen.topmost = (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        PostMessageA(box, WM_COMMAND, button, 0);
        return seen;
    });
}

HICON SystemIcon(LPCSTR id) {
    // With a null module this loads the system's predefined icons. They are shared, so loading one
    // again gives the same handle and the box's icon can be compared by handle.
    return LoadIconA(nullptr, id);
}

struct NoticeCase {
    const char* name;
    NoticeKind kind;
    const char* caption;  // null: the platform's default
    const char* expectedCaption;
    LPCSTR icon;  // null: none
    bool topmost;
};

class WinNoticeTest : public WinViewTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(WinNoticeTest, BoxHasOneButtonItsIconAndCaption) {
    const NoticeCase& c = GetParam();
    // Started first, because ShowNotice does not return until the box is answered.
    auto answerer = SeeBoxThenPress(GetCurrentThreadId(), IDOK);

    const std::string caption = c.caption != nullptr ? c.caption : "";
    // A null pointer asks for the default caption, which is not the same as an empty one. The
    // string is a local of the test, so it outlives the call.
    ui_.ShowNotice(c.kind, "The upgrade failed.", c.caption != nullptr ? &caption : nullptr);

    ASSERT_EQ(answerer.wait_for(kDeadline), std::future_status::ready);
    const BoxSeen seen = answerer.get();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, c.expectedCaption);
    EXPECT_EQ(seen.text, "The upgrade failed.");
    EXPECT_TRUE(seen.hasOk);
    EXPECT_FALSE(seen.hasYes);
    EXPECT_FALSE(seen.hasNo);
    // The case without an icon expects null, so an unwanted icon fails as surely as a wrong one.
    EXPECT_EQ(seen.icon, c.icon != nullptr ? SystemIcon(c.icon) : nullptr);
    EXPECT_EQ(seen.topmost, c.topmost);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WinNoticeTest,
    ::testing::Values(
        NoticeCase{"Information", NoticeKind::Information, "Tavrin", "Tavrin", IDI_ASTERISK, false},
        NoticeCase{"Warning", NoticeKind::Warning, "TavrinUpgrade", "TavrinUpgrade",
                   IDI_EXCLAMATION, false},
        NoticeCase{"WarningDefaultCaption", NoticeKind::Warning, nullptr, "Error", IDI_EXCLAMATION,
                   false},
        NoticeCase{"Error", NoticeKind::Error, "TavrinUpgrade", "TavrinUpgrade", IDI_HAND, false},
        NoticeCase{"SystemModal", NoticeKind::SystemModal, nullptr, "Error", nullptr, true}),
    [](const ::testing::TestParamInfo<NoticeCase>& info) { return info.param.name; });

struct QuestionCase {
    const char* name;
    int button;
    bool answer;
};

class WinQuestionTest : public WinViewTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(WinQuestionTest, YesAndNoWithTheWarningIcon) {
    const QuestionCase& c = GetParam();
    auto answerer = SeeBoxThenPress(GetCurrentThreadId(), c.button);

    const bool answer = ui_.AskYesNo("Do you want to continue?", "TavrinUpgrade");

    ASSERT_EQ(answerer.wait_for(kDeadline), std::future_status::ready);
    const BoxSeen seen = answerer.get();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, "TavrinUpgrade");
    EXPECT_EQ(seen.text, "Do you want to continue?");
    EXPECT_TRUE(seen.hasYes);
    EXPECT_TRUE(seen.hasNo);
    // The box offers Yes and No only, so the answer can come from no other button.
    EXPECT_FALSE(seen.hasOk);
    EXPECT_EQ(seen.icon, SystemIcon(IDI_EXCLAMATION));
    EXPECT_FALSE(seen.topmost);
    // The returned value must follow the button that was pressed: true for IDYES, false for IDNO.
    EXPECT_EQ(answer, c.answer);
}

INSTANTIATE_TEST_SUITE_P(Answers, WinQuestionTest,
                         ::testing::Values(QuestionCase{"Yes", IDYES, true},
                                           QuestionCase{"No", IDNO, false}),
                         [](const ::testing::TestParamInfo<QuestionCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace tavrin
