// The Win32 dialog layer on the real templates of the executable: the modal
// loop, calls from the dialog's thread and from a worker, the end of the
// dialog in every state, the progress strip, the About box and message boxes.
// Needs a display (Xvfb under wine); skipped without one.

// clang-format off
#include "platform/win32/win32_dialog_window.h"  // windows.h, which commctrl.h needs first
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/main_dialog.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_dialog_host.h"
#include "platform/win32/win32_strip_window.h"
#include "res/resource_ids.h"

namespace tavrin {
namespace {

constexpr auto kDeadline = std::chrono::seconds(20);  // only reached when something hangs

// A main dialog whose every reaction a test sets.
class StandInDialog : public DialogHandler {
  public:
    std::function<void(std::shared_ptr<DialogWindow>)> onInit;
    std::function<void()> onOK;
    std::function<void()> onCancel;
    std::function<void(unsigned)> onSysCommand;

    std::shared_ptr<DialogWindow> window;
    std::vector<std::string> events;

    bool OnInitDialog(std::shared_ptr<DialogWindow> w) override {
        window = w;
        if (onInit) onInit(w);
        return true;
    }
    void OnOK() override {
        events.push_back("OK");
        if (onOK) onOK();
    }
    void OnCancel() override {
        events.push_back("Cancel");
        if (onCancel) onCancel();
    }
    void OnSysCommand(unsigned command) override {
        events.push_back("SysCommand " + std::to_string(command));
        if (onSysCommand) onSysCommand(command);
    }
    bool WorkRunning() const override { return false; }
};

HWND HandleOf(DialogWindow& window) {
    return dynamic_cast<Win32DialogWindow&>(window).Handle();
}

std::string ItemText(HWND dialog, int controlId) {
    char text[256] = {};
    GetDlgItemTextA(dialog, controlId, text, sizeof text);
    return text;
}

struct DialogSearch {
    HWND except;
    HWND found;
};

BOOL CALLBACK FindVisibleDialog(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<DialogSearch*>(param);
    char name[16] = {};
    GetClassNameA(hwnd, name, sizeof name);
    if (hwnd == search->except || std::string(name) != "#32770" || !IsWindowVisible(hwnd)) {
        return TRUE;
    }
    search->found = hwnd;
    return FALSE;
}

// Waits, polling, until a visible dialog-class window of `threadId` other
// than `except` exists; null when none comes.
HWND WaitForDialogOfThread(DWORD threadId, HWND except = nullptr) {
    for (int i = 0; i < 10000; ++i) {
        DialogSearch search{except, nullptr};
        EnumThreadWindows(threadId, FindVisibleDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) return search.found;
        Sleep(1);
    }
    return nullptr;
}

class WinDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HWND trial = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        if (trial == nullptr) GTEST_SKIP() << "no display to create windows on";
        DestroyWindow(trial);
    }

    Win32DialogHost host_;
};

// What a caller sees of the dialog after changing it through the seam.
struct Observed {
    std::string statusText;
    std::string versionText;
    bool upgradeEnabled = false;
    std::intptr_t previousRange = 0;
    std::intptr_t position = 0;
    std::intptr_t upperLimit = 0;
    unsigned lastMenuCommand = 0;
    std::string lastMenuText;
    bool separatorBeforeIt = false;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    HICON dragIcon = nullptr;
};

// Every DialogWindow call once, then reads the window back with plain Win32
// calls; ends the dialog with 3.
void ChangeAndReadBack(DialogWindow& window, Observed* seen) {
    window.SetControlText(IDC_STATUS_TEXT, "Upgrading in progress, please wait...");
    window.SetControlText(IDC_FIRMWARE_VERSION, "Current Firmware Version: 1.2.131025");
    window.EnableControl(IDC_UPGRADE, true);
    seen->previousRange = window.SendControlMessage(IDC_PROGRESS, kPbmSetRange32, 0, 100000);
    window.SendControlMessage(IDC_PROGRESS, kPbmSetPos, 70000, 0);
    window.AppendSystemMenuItem(16, "&About Tavrin USB Device Firmware Upgrade...");
    window.SetIcon(IDI_APP_ICON);
    window.UpdateAndShow();

    HWND dialog = HandleOf(window);
    seen->statusText = ItemText(dialog, IDC_STATUS_TEXT);
    seen->versionText = ItemText(dialog, IDC_FIRMWARE_VERSION);
    seen->upgradeEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_UPGRADE)) != FALSE;
    seen->position = window.SendControlMessage(IDC_PROGRESS, PBM_GETPOS, 0, 0);
    seen->upperLimit = window.SendControlMessage(IDC_PROGRESS, PBM_GETRANGE, FALSE, 0);

    HMENU menu = GetSystemMenu(dialog, FALSE);
    const int count = GetMenuItemCount(menu);
    seen->lastMenuCommand = GetMenuItemID(menu, count - 1);
    char text[128] = {};
    GetMenuStringA(menu, count - 1, text, sizeof text, MF_BYPOSITION);
    seen->lastMenuText = text;
    seen->separatorBeforeIt = (GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR) != 0;

    seen->bigIcon = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0));
    seen->smallIcon = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0));
    seen->dragIcon = reinterpret_cast<HICON>(SendMessageA(dialog, WM_QUERYDRAGICON, 0, 0));

    window.EndDialog(kEndSilentOutcome);
}

class WinDialogsCallerTest : public WinDialogsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WinDialogsCallerTest, CallsChangeTheDialogAndEndItWithTheirCode) {
    const bool fromWorker = GetParam();
    StandInDialog handler;
    Observed seen;
    std::thread worker;
    handler.onInit = [&](std::shared_ptr<DialogWindow> window) {
        if (fromWorker) {
            worker = std::thread([window, &seen] { ChangeAndReadBack(*window, &seen); });
        } else {
            ChangeAndReadBack(*window, &seen);
        }
    };

    EXPECT_EQ(host_.RunModal(IDD_FLASH_DIALOG, handler), kEndSilentOutcome);
    if (worker.joinable()) worker.join();

    EXPECT_EQ(seen.statusText, "Upgrading in progress, please wait...");
    EXPECT_EQ(seen.versionText, "Current Firmware Version: 1.2.131025");
    EXPECT_TRUE(seen.upgradeEnabled);
    EXPECT_EQ(seen.previousRange, MAKELONG(0, 100));  // the control's default range
    EXPECT_EQ(seen.position, 70000);                  // above 16 bits: the 32-bit range took
    EXPECT_EQ(seen.upperLimit, 100000);
    EXPECT_EQ(seen.lastMenuCommand, 16u);
    EXPECT_EQ(seen.lastMenuText, "&About Tavrin USB Device Firmware Upgrade...");
    EXPECT_TRUE(seen.separatorBeforeIt);
    EXPECT_NE(seen.bigIcon, nullptr);
    EXPECT_EQ(seen.smallIcon, seen.bigIcon);
    EXPECT_EQ(seen.dragIcon, seen.bigIcon);
    EXPECT_TRUE(handler.events.empty());  // nothing but the calls above happened
    EXPECT_FALSE(IsWindow(HandleOf(*handler.window)));
}

INSTANTIATE_TEST_SUITE_P(FromDialogThreadAndWorker, WinDialogsCallerTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Worker" : "DialogThread";
                         });

TEST_F(WinDialogsTest, EndingInsideInitialisationReturnsBeforeTheLoopHandlesInput) {
    StandInDialog handler;
    handler.onInit = [](std::shared_ptr<DialogWindow> window) {
        // Were the loop to run, this click would end the dialog with 99.
        PostMessageA(HandleOf(*window), WM_COMMAND, IDOK, 0);
        window->EndDialog(7);
    };
    handler.onOK = [&] { handler.window->EndDialog(99); };

    EXPECT_EQ(host_.RunModal(IDD_FLASH_DIALOG, handler), 7);
    EXPECT_TRUE(handler.events.empty());
}

// Two callers end the same dialog, one after the other, before the loop
// runs: the first code recorded is the one returned.
struct TwoEnds {
    const char* name;
    bool workerFirst;
    int expected;
};

class WinDialogsTwoEndsTest : public WinDialogsTest,
                              public ::testing::WithParamInterface<TwoEnds> {};

TEST_P(WinDialogsTwoEndsTest, FirstEndCodeWins) {
    const TwoEnds& c = GetParam();
    StandInDialog handler;
    handler.onInit = [&](std::shared_ptr<DialogWindow> window) {
        auto fromWorker = [window] { std::thread([window] { window->EndDialog(3); }).join(); };
        if (c.workerFirst) fromWorker();
        window->EndDialog(kEndClosed);
        if (!c.workerFirst) fromWorker();
    };
    EXPECT_EQ(host_.RunModal(IDD_FLASH_DIALOG, handler), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Orders, WinDialogsTwoEndsTest,
                         ::testing::Values(TwoEnds{"WorkerThenDialogThread", true, 3},
                                           TwoEnds{"DialogThreadThenWorker", false, kEndClosed}),
                         [](const ::testing::TestParamInfo<TwoEnds>& info) {
                             return info.param.name;
                         });

TEST_F(WinDialogsTest, WorkerEndingWhileInitialisationRunsEndsTheLoopOnceItStarts) {
    StandInDialog handler;
    handler.onInit = [](std::shared_ptr<DialogWindow> window) {
        std::thread([window] { window->EndDialog(kEndUpgradeComplete); }).join();
    };
    EXPECT_EQ(host_.RunModal(IDD_FLASH_DIALOG, handler), kEndUpgradeComplete);
}

TEST_F(WinDialogsTest, CallsAfterTheWindowIsGoneDoNothing) {
    StandInDialog handler;
    handler.onInit = [](std::shared_ptr<DialogWindow> window) { window->EndDialog(5); };
    ASSERT_EQ(host_.RunModal(IDD_FLASH_DIALOG, handler), 5);
    std::shared_ptr<DialogWindow> window = handler.window;
    ASSERT_FALSE(IsWindow(HandleOf(*window)));

    auto everyCall = [window] {
        window->SetControlText(IDC_STATUS_TEXT, "late");
        window->EnableControl(IDC_UPGRADE, true);
        window->UpdateAndShow();
        window->AppendSystemMenuItem(16, "late");
        window->SetIcon(IDI_APP_ICON);
        window->EndDialog(3);
        return window->SendControlMessage(IDC_PROGRESS, PBM_GETRANGE, FALSE, 0);
    };
    EXPECT_EQ(everyCall(), 0);
    auto fromWorker = std::async(std::launch::async, everyCall);
    ASSERT_EQ(fromWorker.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(fromWorker.get(), 0);
    EXPECT_EQ(host_.CreateStrip(*window), nullptr);
}

TEST_F(WinDialogsTest, CallWaitingOnTheDialogThreadIsReleasedWhenTheWindowIsDestroyed) {
    StandInDialog handler;
    std::future<std::intptr_t> waiting;
    bool sawPendingCall = false;
    handler.onInit = [&](std::shared_ptr<DialogWindow> window) {
        waiting = std::async(std::launch::async, [window] {
            return window->SendControlMessage(IDC_PROGRESS, kPbmSetRange32, 0, 10);
        });
        // The dialog's thread does not pump while it initialises, so the call
        // stays queued; ending here destroys the window without running it.
        for (int i = 0; i < 10000 && !sawPendingCall; ++i) {
            sawPendingCall = (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0;
            if (!sawPendingCall) Sleep(1);
        }
        window->EndDialog(4);
    };

    EXPECT_EQ(host_.RunModal(IDD_FLASH_DIALOG, handler), 4);
    ASSERT_TRUE(sawPendingCall);
    ASSERT_EQ(waiting.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0);  // not the previous range: the request never ran
}

TEST_F(WinDialogsTest, ButtonsAndSystemCommandsReachTheHandler) {
    StandInDialog handler;
    handler.onInit = [](std::shared_ptr<DialogWindow> window) {
        HWND dialog = HandleOf(*window);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        PostMessageA(dialog, WM_SYSCOMMAND, 16, 0);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FIRMWARE_VERSION, EN_CHANGE), 0);
        PostMessageA(dialog, WM_CLOSE, 0, 0);  // the close box: becomes IDCANCEL
    };
    handler.onCancel = [&] { handler.window->EndDialog(kEndClosed); };

    EXPECT_EQ(host_.RunModal(IDD_FLASH_DIALOG, handler), kEndClosed);
    EXPECT_EQ(handler.events, (std::vector<std::string>{"OK", "SysCommand 16", "Cancel"}));
}

TEST_F(WinDialogsTest, DialogIsCentredOnTheScreenOnceInitialised) {
    StandInDialog handler;
    RECT window{};
    RECT area{};
    handler.onInit = [](std::shared_ptr<DialogWindow> w) {
        PostMessageA(HandleOf(*w), WM_COMMAND, IDOK, 0);
    };
    handler.onOK = [&] {
        HWND dialog = HandleOf(*handler.window);
        GetWindowRect(dialog, &window);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoA(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
        handler.window->EndDialog(kEndClosed);
    };

    ASSERT_EQ(host_.RunModal(IDD_FLASH_DIALOG, handler), kEndClosed);
    EXPECT_NEAR(window.left - area.left, area.right - window.right, 1);
    EXPECT_NEAR(window.top - area.top, area.bottom - window.bottom, 1);
    EXPECT_GT(window.right - window.left, 0);
}

TEST_F(WinDialogsTest, HandlerExceptionEndsTheDialogAndLeavesRunModal) {
    StandInDialog handler;
    handler.onInit = [](std::shared_ptr<DialogWindow>) { throw std::runtime_error("no thread"); };
    EXPECT_THROW(host_.RunModal(IDD_FLASH_DIALOG, handler), std::runtime_error);
    ASSERT_NE(handler.window, nullptr);
    EXPECT_FALSE(IsWindow(HandleOf(*handler.window)));
}

TEST_F(WinDialogsTest, MissingTemplateGivesMinusOne) {
    StandInDialog handler;
    EXPECT_EQ(host_.RunModal(4242, handler), -1);
    EXPECT_EQ(handler.window, nullptr);
}

TEST(WinDialogsIconTest, MinimisedIconIsCentredRoundingTowardZero) {
    struct Case {
        int client, icon, expected;
    };
    for (const Case& c : {Case{36, 32, 2}, Case{35, 32, 2}, Case{32, 32, 0}, Case{31, 32, 0},
                          Case{30, 32, 0}, Case{28, 32, -1}}) {
        const POINT origin = MinimisedIconOrigin(c.client, c.client + 4, c.icon, c.icon);
        EXPECT_EQ(origin.x, c.expected) << "client " << c.client;
        EXPECT_EQ(origin.y, (c.client + 4 - c.icon + 1) / 2) << "client " << c.client;
    }
}

// What the worker sees of the strip it makes and drives.
struct StripSeen {
    bool created = false;
    bool visibleAtCreation = false;
    bool visibleAfterHide = false;
    HWND owner = nullptr;
    std::intptr_t position = 0;
    Rect before;
    Rect moved;
    bool goneAfterDestroy = false;
    std::intptr_t afterDestroy = -1;
};

TEST_F(WinDialogsTest, StripIsMadeAndDrivenByTheWorker) {
    StandInDialog handler;
    StripSeen seen;
    std::thread worker;
    handler.onInit = [&](std::shared_ptr<DialogWindow> window) {
        worker = std::thread([this, window, &seen] {
            std::unique_ptr<StripWindow> strip = host_.CreateStrip(*window);
            seen.created = strip != nullptr;
            if (strip) {
                HWND hwnd = dynamic_cast<Win32StripWindow&>(*strip).Handle();
                seen.visibleAtCreation = IsWindowVisible(hwnd) != FALSE;
                strip->Show(false);
                seen.visibleAfterHide = IsWindowVisible(hwnd) != FALSE;
                seen.owner = GetWindow(hwnd, GW_OWNER);
                strip->SendProgressMessage(kPbmSetPos, 0, 0);
                strip->SendProgressMessage(kPbmSetRange, 0, MAKELPARAM(0, 2581));
                strip->SendProgressMessage(kPbmSetStep, 1, 0);
                for (int i = 0; i < 3; ++i) {
                    strip->Show(true);
                    strip->SendProgressMessage(kPbmStepIt, 0, 0);
                    strip->Update();
                }
                seen.position = strip->SendProgressMessage(PBM_GETPOS, 0, 0);
                seen.before = strip->WindowRect();
                strip->MoveBehindParent(40, 50);
                seen.moved = strip->WindowRect();
                strip->Destroy();
                seen.goneAfterDestroy = !IsWindow(hwnd);
                seen.afterDestroy = strip->SendProgressMessage(PBM_GETPOS, 0, 0);
            }
            window->EndDialog(kEndSilentOutcome);
        });
    };

    EXPECT_EQ(host_.RunModal(IDD_FLASH_DIALOG, handler), kEndSilentOutcome);
    worker.join();

    ASSERT_TRUE(seen.created);
    EXPECT_TRUE(seen.visibleAtCreation);  // the template is visible
    EXPECT_FALSE(seen.visibleAfterHide);
    EXPECT_EQ(seen.owner, HandleOf(*handler.window));
    EXPECT_EQ(seen.position, 3);
    EXPECT_GT(seen.before.right - seen.before.left, 0);
    EXPECT_EQ(seen.moved.left, 40);
    EXPECT_EQ(seen.moved.top, 50);
    EXPECT_EQ(seen.moved.right - seen.moved.left, seen.before.right - seen.before.left);
    EXPECT_EQ(seen.moved.bottom - seen.moved.top, seen.before.bottom - seen.before.top);
    EXPECT_TRUE(seen.goneAfterDestroy);
    EXPECT_EQ(seen.afterDestroy, 0);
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
    return std::async(std::launch::async, [self, mainDialog, button] {
        AboutSeen seen;
        HWND about = WaitForDialogOfThread(self, mainDialog);
        if (about == nullptr) return seen;
        seen.found = true;
        seen.hasOkButton = GetDlgItem(about, IDOK) != nullptr;
        seen.owner = GetWindow(about, GW_OWNER);
        seen.ownerEnabled = IsWindowEnabled(mainDialog) != FALSE;
        GetWindowRect(about, &seen.box);
        GetWindowRect(mainDialog, &seen.ownerRect);
        PostMessageA(about, WM_COMMAND, button, 0);
        return seen;
    });
}

class WinDialogsAboutBoxTest : public WinDialogsTest, public ::testing::WithParamInterface<int> {};

TEST_P(WinDialogsAboutBoxTest, AboutBoxIsModalOverTheMainDialogAndEndsOnOkOrEscape) {
    const DWORD self = GetCurrentThreadId();
    const WPARAM button = static_cast<WPARAM>(GetParam());
    StandInDialog handler;
    handler.onInit = [](std::shared_ptr<DialogWindow> window) {
        PostMessageA(HandleOf(*window), WM_SYSCOMMAND, 16, 0);
    };
    std::future<AboutSeen> closer;
    handler.onSysCommand = [&](unsigned) {
        HWND mainDialog = HandleOf(*handler.window);
        closer = SeeAboutBoxThenPress(self, mainDialog, button);
        host_.RunAboutBox();  // returns only once the box is ended
        handler.window->EndDialog(kEndClosed);
    };

    ASSERT_EQ(host_.RunModal(IDD_FLASH_DIALOG, handler), kEndClosed);
    ASSERT_TRUE(closer.valid());
    ASSERT_EQ(closer.wait_for(kDeadline), std::future_status::ready);
    const AboutSeen seen = closer.get();
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.hasOkButton);
    EXPECT_EQ(seen.owner, HandleOf(*handler.window));
    EXPECT_FALSE(seen.ownerEnabled);  // modal: the main dialog takes no input meanwhile
    EXPECT_NEAR(seen.box.left + seen.box.right, seen.ownerRect.left + seen.ownerRect.right, 1);
    EXPECT_NEAR(seen.box.top + seen.box.bottom, seen.ownerRect.top + seen.ownerRect.bottom, 1);
}

INSTANTIATE_TEST_SUITE_P(Buttons, WinDialogsAboutBoxTest, ::testing::Values(IDOK, IDCANCEL));

// Centred over a main dialog dragged down past the bottom of the work area,
// the About box is moved up into the work area, whole.
TEST_F(WinDialogsTest, AboutBoxOverADialogAtTheBottomStaysInsideTheWorkArea) {
    const DWORD self = GetCurrentThreadId();
    StandInDialog handler;
    handler.onInit = [](std::shared_ptr<DialogWindow> window) {
        PostMessageA(HandleOf(*window), WM_SYSCOMMAND, 16, 0);
    };
    RECT area{};
    std::future<AboutSeen> closer;
    handler.onSysCommand = [&](unsigned) {
        HWND mainDialog = HandleOf(*handler.window);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoA(MonitorFromWindow(mainDialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
        SetWindowPos(mainDialog, nullptr, area.left + 10, area.bottom - 30, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
        closer = SeeAboutBoxThenPress(self, mainDialog, IDOK);
        host_.RunAboutBox();
        handler.window->EndDialog(kEndClosed);
    };

    ASSERT_EQ(host_.RunModal(IDD_FLASH_DIALOG, handler), kEndClosed);
    ASSERT_TRUE(closer.valid());
    ASSERT_EQ(closer.wait_for(kDeadline), std::future_status::ready);
    const AboutSeen seen = closer.get();
    ASSERT_TRUE(seen.found);
    ASSERT_EQ(seen.ownerRect.top, area.bottom - 30);  // where it was dragged, half out of sight
    EXPECT_GT(seen.box.bottom, seen.box.top);
    EXPECT_GE(seen.box.top, area.top);
    EXPECT_LE(seen.box.bottom, area.bottom);
    EXPECT_GE(seen.box.left, area.left);
    EXPECT_LE(seen.box.right, area.right);
}

struct BoxCase {
    const char* name;
    const char* caption;  // null: the platform's default
    const char* expectedCaption;
    int answer;
};

class WinDesktopMessageBoxTest : public WinDialogsTest,
                                 public ::testing::WithParamInterface<BoxCase> {};

TEST_P(WinDesktopMessageBoxTest, BoxShowsItsCaptionAndReturnsTheAnswer) {
    const BoxCase& c = GetParam();
    Win32Desktop desktop;
    const DWORD self = GetCurrentThreadId();
    auto answerer = std::async(std::launch::async, [self, &c] {
        HWND box = WaitForDialogOfThread(self);
        if (box == nullptr) return std::string("(no box)");
        char caption[64] = {};
        GetWindowTextA(box, caption, sizeof caption);
        PostMessageA(box, WM_COMMAND, c.answer, 0);
        return std::string(caption);
    });

    const std::string caption = c.caption != nullptr ? c.caption : "";
    const int answer =
        desktop.MessageBox("Do you want to continue?", c.caption != nullptr ? &caption : nullptr,
                           kMbYesNo | kMbIconExclamation);

    ASSERT_EQ(answerer.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(answerer.get(), c.expectedCaption);
    EXPECT_EQ(answer, c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, WinDesktopMessageBoxTest,
    ::testing::Values(BoxCase{"Named", "TavrinUpgrade", "TavrinUpgrade", kIdYes},
                      BoxCase{"Default", nullptr, "Error", kIdNo}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tavrin
