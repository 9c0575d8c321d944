// The console's dialog layer: the progress-bar control, answers to message
// boxes, the modal loop with a stand-in handler, and the progress strip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console_desktop.h"
#include "platform/console/console_dialog_host.h"
#include "platform/console/console_strip_window.h"
#include "platform/console/console_terminal.h"
#include "platform/console/input_reader.h"
#include "platform/console/progress_bar_state.h"
#include "platform/dialogs.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "res/texts.h"
#include "support/occurrences.h"

namespace tavrin {
namespace {

constexpr unsigned kMbDefButton2 = 0x100;

std::intptr_t MakeRange(int low, int high) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(high) << 16) |
                                      static_cast<std::uint32_t>(low));
}

// --- The progress-bar control -----------------------------------------------

struct BarMessage {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::intptr_t expectedResult;
};

struct BarCase {
    const char* name;
    std::vector<BarMessage> messages;
    int position;
    int percent;
};

class ConsoleProgressBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(ConsoleProgressBar, AnswersAndMovesAsTheCommonControl) {
    ProgressBarState bar;
    for (const BarMessage& m : GetParam().messages)
        EXPECT_EQ(bar.Handle(m.message, m.wParam, m.lParam), m.expectedResult)
            << "message " << m.message;
    EXPECT_EQ(bar.Position(), GetParam().position);
    EXPECT_EQ(bar.Percent(), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleProgressBar,
    ::testing::Values(
        BarCase{"NewControl", {}, 0, 0},
        // A new control: range 0..100 and step 10; the old range comes back packed.
        BarCase{"SetRangeReturnsOldRange",
                {{kPbmSetRange, 0, MakeRange(0, 2581), MakeRange(0, 100)},
                 {kPbmSetRange, 0, MakeRange(5, 10), MakeRange(0, 2581)}},
                5,  // the position is held inside the new range
                0},
        BarCase{"SetPosClampsAndReturnsOld",
                {{kPbmSetPos, 150, 0, 0}, {kPbmSetPos, 42, 0, 100}},
                42,
                42},
        BarCase{"StepUsesTheDefaultStep", {{kPbmStepIt, 0, 0, 0}, {kPbmStepIt, 0, 0, 10}}, 20, 20},
        BarCase{"SetStepReturnsOld",
                {{kPbmSetStep, 1, 0, 10}, {kPbmStepIt, 0, 0, 0}, {kPbmSetStep, 3, 0, 1}},
                1,
                1},
        // Past the maximum the bar starts over: 9 + 3 in 0..10 gives 2.
        BarCase{"StepWrapsPastTheMaximum",
                {{kPbmSetRange, 0, MakeRange(0, 10), MakeRange(0, 100)},
                 {kPbmSetStep, 3, 0, 10},
                 {kPbmSetPos, 9, 0, 0},
                 {kPbmStepIt, 0, 0, 9}},
                2,
                20},
        BarCase{"StepReachesTheMaximumExactly",
                {{kPbmSetRange, 0, MakeRange(0, 2), MakeRange(0, 100)},
                 {kPbmSetStep, 1, 0, 10},
                 {kPbmStepIt, 0, 0, 0},
                 {kPbmStepIt, 0, 0, 1}},
                2,
                100},
        BarCase{"EmptyRangeDoesNotStep",
                {{kPbmSetRange, 0, MakeRange(7, 7), MakeRange(0, 100)}, {kPbmStepIt, 0, 0, 7}},
                7,
                0},
        // A 32-bit range holds maxima above 65,535; its old range still comes back in 16 bits.
        BarCase{"SetRange32",
                {{kPbmSetRange32, 0, 165160, MakeRange(0, 100)},
                 {kPbmSetPos, 82580, 0, 0},
                 {kPbmSetRange32, 0, 165160, MakeRange(0, 165160 & 0xFFFF)}},
                82580,
                50},
        BarCase{"UnknownMessageChangesNothing", {{1027 /* PBM_DELTAPOS */, 5, 0, 0}}, 0, 0}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

TEST(ConsoleProgressBarWrap, SixteenBitMaximumStartsOverAfterItIsPassed) {
    // 165,160 one-byte chunks: the 16-bit range holds 34,088, so the bar fills
    // four times and ends 165,160 - 4 * 34,088 = 28,808 in.
    ProgressBarState bar;
    bar.Handle(kPbmSetRange, 0, MakeRange(0, 165160 & 0xFFFF));
    bar.Handle(kPbmSetStep, 1, 0);
    int fills = 0;
    for (int chunk = 0; chunk < 165160; ++chunk) {
        bar.Handle(kPbmStepIt, 0, 0);
        if (bar.Position() == 34088) ++fills;
    }
    EXPECT_EQ(fills, 4);
    EXPECT_EQ(bar.Position(), 165160 - 4 * 34088);
}

// --- A terminal whose output the test reads ------------------------------------

class TestTerminal {
  public:
    explicit TestTerminal(bool redrawInPlace = false) : terminal(out_, redrawInPlace) {}

    std::string Output() {
        ConsoleTerminal::Lock lock = terminal.Acquire();
        return out_.str();
    }

    // Waits (up to 10 s of real time, normally a few ms) until `text` has been printed.
    bool WaitForOutput(const std::string& text) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Output().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void Type(const std::vector<std::string>& lines, bool thenEnd) {
        for (const std::string& line : lines) terminal.AddInputLine(line);
        if (thenEnd) terminal.EndInput();
    }

  private:
    std::ostringstream out_;

  public:
    ConsoleTerminal terminal;
};


// --- Message boxes -----------------------------------------------------------

struct AnswerCase {
    const char* name;
    unsigned style;
    std::vector<std::string> typedBefore;  // typed before the box opens
    std::vector<std::string> typedAfter;   // typed while it is open
    bool inputEnds;
    int expected;
};

class ConsoleMessageBox : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ConsoleMessageBox, TakesTheTypedAnswerOrTheDefault) {
    const AnswerCase& c = GetParam();
    TestTerminal screen;
    ConsoleDesktop desktop(screen.terminal);
    screen.Type(c.typedBefore, false);
    auto answer = std::async(std::launch::async, [&] {
        const std::string caption = "Caption";
        return desktop.MessageBox("Question?", &caption, c.style);
    });
    ASSERT_TRUE(screen.WaitForOutput("[message] answer "));
    screen.Type(c.typedAfter, c.inputEnds);
    EXPECT_EQ(answer.get(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleMessageBox,
    ::testing::Values(
        AnswerCase{"OkTyped", kMbOk, {}, {"ok"}, false, kIdOk},
        AnswerCase{"OkAtEndOfInput", kMbOk, {}, {}, true, kIdOk},
        AnswerCase{"NoTyped", kMbYesNo, {}, {"no"}, false, kIdNo},
        AnswerCase{"YesWithBlanksAndCapitals", kMbYesNo, {}, {"  YES\r"}, false, kIdYes},
        AnswerCase{"EmptyLineGivesDefault", kMbYesNo, {}, {""}, false, kIdYes},
        // Nobody is left to ask: a question is refused whatever its default
        // (it may stand before a firmware write), a notice is taken.
        AnswerCase{"YesNoAtEndOfInputIsNo", kMbYesNo, {}, {}, true, kIdNo},
        AnswerCase{"SecondDefaultButtonAtEndOfInput", kMbYesNo | kMbDefButton2, {}, {}, true,
                   kIdNo},
        AnswerCase{"OkCancelAtEndOfInputIsCancel", 0x1, {}, {}, true, kIdCancel},
        AnswerCase{"EmptyLineThenEndOfInput", kMbYesNo, {}, {""}, true, kIdYes},
        AnswerCase{"WrongWordIsRefused", kMbYesNo, {}, {"ok", "no"}, false, kIdNo},
        AnswerCase{"TypedAhead", kMbYesNo, {"no"}, {}, false, kIdNo},
        // An Enter pressed while no box is open does not answer a later box.
        AnswerCase{"EarlyEmptyLineIgnored", kMbYesNo, {""}, {"no"}, false, kIdNo},
        // Commands go to the dialog, not to the box.
        AnswerCase{"CommandsAreNoAnswers", kMbOk | kMbIconExclamation, {"close"}, {}, true, kIdOk}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(ConsoleMessageBoxText, NullCaptionShowsErrorAndEveryLineOfTheText) {
    TestTerminal screen;
    ConsoleDesktop desktop(screen.terminal);
    screen.Type({"ok"}, false);
    const std::string text = FindStringTableText(IDS_NOT_ALLOWED);
    EXPECT_EQ(desktop.MessageBox(text, nullptr, kMbOk | kMbIconExclamation), kIdOk);
    EXPECT_EQ(screen.Output(),
              "[message] Error: The firmware running in your device has different version. \n"
              "[message] Firmware Upgrade is not allowed!\n"
              "[message] answer ok\n"
              "[message] answered ok\n");
}

TEST(ConsoleMessageBoxText, EmptyCaptionShowsTheTextAlone) {
    TestTerminal screen;
    ConsoleDesktop desktop(screen.terminal);
    screen.Type({}, true);
    const std::string empty;
    desktop.MessageBox("Hello", &empty, kMbOk);
    EXPECT_EQ(screen.Output().rfind("[message] Hello\n", 0), 0u) << screen.Output();
}

TEST(ConsoleMessageBoxOrder, BoxesTakeAnswersInTheOrderTheyOpened) {
    TestTerminal screen;
    ConsoleDesktop desktop(screen.terminal);
    const std::string first = "first", second = "second";
    auto one =
        std::async(std::launch::async, [&] { return desktop.MessageBox("1", &first, kMbYesNo); });
    ASSERT_TRUE(screen.WaitForOutput("[message] first: 1"));
    auto two =
        std::async(std::launch::async, [&] { return desktop.MessageBox("2", &second, kMbYesNo); });
    ASSERT_TRUE(screen.WaitForOutput("[message] second: 2"));
    screen.Type({"no", "yes"}, false);
    EXPECT_EQ(one.get(), kIdNo);
    EXPECT_EQ(two.get(), kIdYes);
}

TEST(ConsoleInput, UnknownWordsAreReportedAndDropped) {
    TestTerminal screen;
    screen.Type({"upgrdae", "close"}, true);
    ConsoleTerminal::Lock lock = screen.terminal.Acquire();
    EXPECT_EQ(screen.terminal.TakeCommand(lock), ConsoleCommand::Close);
    EXPECT_FALSE(screen.terminal.TakeCommand(lock).has_value());
    EXPECT_TRUE(screen.terminal.InputDrained(lock));
    lock.unlock();
    EXPECT_NE(screen.Output().find("[input] unknown word \"upgrdae\""), std::string::npos);
}

TEST(ConsoleInputReader, SplitsLinesTakesALastUnendedLineAndEndsTheInput) {
    TestTerminal screen;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        InputReader reader(screen.terminal, ends[0]);
        const std::string typed = "upgrade\r\nabout\nclose";  // CR LF from a Windows pipe too
        ASSERT_EQ(write(ends[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        close(ends[1]);
        ConsoleTerminal::Lock lock = screen.terminal.Acquire();
        std::vector<ConsoleCommand> got;
        while (!screen.terminal.InputDrained(lock)) {
            if (const auto command = screen.terminal.TakeCommand(lock))
                got.push_back(*command);
            else
                screen.terminal.Wait(lock);
        }
        EXPECT_EQ(got, (std::vector<ConsoleCommand>{ConsoleCommand::Upgrade, ConsoleCommand::About,
                                                    ConsoleCommand::Close}));
    }
    close(ends[0]);
    EXPECT_EQ(screen.Output(), "");
}

// One line far longer than any word: cut at the cap with one note, the rest
// dropped, and the next line read as usual.
TEST(ConsoleInputReader, CutsAnOverLongLineAndReadsOn) {
    TestTerminal screen;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([fd = ends[1]] {
        const std::string longLine(3 * 1024 * 1024, 'x');
        for (const std::string& part : {longLine, std::string("\nclose\n")}) {
            std::size_t done = 0;
            while (done < part.size()) {
                const ssize_t wrote = write(fd, part.data() + done, part.size() - done);
                if (wrote <= 0) return;
                done += static_cast<std::size_t>(wrote);
            }
        }
        close(fd);
    });
    {
        InputReader reader(screen.terminal, ends[0]);
        ConsoleTerminal::Lock lock = screen.terminal.Acquire();
        std::vector<ConsoleCommand> got;
        while (!screen.terminal.InputDrained(lock)) {
            if (const auto command = screen.terminal.TakeCommand(lock))
                got.push_back(*command);
            else
                screen.terminal.Wait(lock);
        }
        EXPECT_EQ(got, std::vector<ConsoleCommand>{ConsoleCommand::Close});
    }
    writer.join();
    close(ends[0]);
    const std::string out = screen.Output();
    EXPECT_EQ(Occurrences(out, "[input] a line longer than 1024 bytes: the rest of it is dropped\n"),
              1u)
        << out.substr(0, 300);
    // The word shown back is the line up to the cap, not megabytes of it.
    EXPECT_NE(out.find("[input] unknown word \"" + std::string(kMaxInputLine, 'x') + "\""),
              std::string::npos);
    EXPECT_LT(out.size(), 2 * kMaxInputLine + 400);
}

// The cap at its edge: a line of exactly the cap is taken whole and quietly,
// one byte more is cut to the cap with the note.
TEST(ConsoleInputReader, TakesALineOfTheCapWholeAndCutsOneByteMore) {
    struct Case {
        std::size_t length;
        bool noted;
    };
    const Case cases[] = {{kMaxInputLine, false}, {kMaxInputLine + 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TestTerminal screen;
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        {
            InputReader reader(screen.terminal, ends[0]);
            const std::string typed = std::string(c.length, 'x') + "\nclose\n";
            ASSERT_EQ(write(ends[1], typed.data(), typed.size()),
                      static_cast<ssize_t>(typed.size()));
            close(ends[1]);
            ConsoleTerminal::Lock lock = screen.terminal.Acquire();
            std::vector<ConsoleCommand> got;
            while (!screen.terminal.InputDrained(lock)) {
                if (const auto command = screen.terminal.TakeCommand(lock))
                    got.push_back(*command);
                else
                    screen.terminal.Wait(lock);
            }
            EXPECT_EQ(got, std::vector<ConsoleCommand>{ConsoleCommand::Close});
        }
        close(ends[0]);
        const std::string out = screen.Output();
        EXPECT_EQ(Occurrences(out, "[input] a line longer than 1024 bytes"), c.noted ? 1u : 0u)
            << out;
        EXPECT_NE(out.find("[input] unknown word \"" + std::string(kMaxInputLine, 'x') + "\":"),
                  std::string::npos)
            << out;
    }
}

TEST(ConsoleInputReader, AClosedDescriptorIsTheEndOfInput) {
    TestTerminal screen;
    constexpr int kNotOpen = 987;
    ASSERT_EQ(fcntl(kNotOpen, F_GETFD), -1);
    {
        InputReader reader(screen.terminal, kNotOpen);
        ConsoleTerminal::Lock lock = screen.terminal.Acquire();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!screen.terminal.InputDrained(lock) && std::chrono::steady_clock::now() < giveUp)
            screen.terminal.WaitFor(lock, std::chrono::milliseconds(10));
        EXPECT_TRUE(screen.terminal.InputDrained(lock));
    }
}

// Whatever the bytes of a text, the terminal gets printable characters: a
// control byte would otherwise steer it (colours, titles, cursor moves).
TEST(ConsoleTerminalText, ShowsNonPrintableBytesEscaped) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text, 100% (ok)", "plain text, 100% (ok)"},
        {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"a\rb\tc\x7f", "a\\x0Db\\x09c\\x7F"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 letters stay
        {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},                      // C1 CSI as UTF-8
        {"\x9b" "31m", "\\x9B31m"},                                // C1 CSI as one byte
        {"\xc3", "\\xC3"},                                       // cut-off sequence
        {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},                     // over-long form
    };
    for (const Case& c : cases) EXPECT_EQ(TerminalSafe(c.text), c.shown) << c.shown;

    TestTerminal screen;
    screen.Type({"\x1b[2Jno"}, true);  // an unknown word with an escape sequence
    {
        ConsoleTerminal::Lock lock = screen.terminal.Acquire();
        screen.terminal.Print(lock, "message", "caption\x1b[31m: line one\nline\x07two");
    }
    EXPECT_EQ(screen.Output(),
              "[input] unknown word \"\\x1B[2jno\": type upgrade, close or about, or answer a "
              "message box with ok, yes or no\n"
              "[message] caption\\x1B[31m: line one\n"
              "[message] line\\x07two\n");
}

TEST(ConsoleInputReader, StopsWhileTheInputStaysOpen) {
    TestTerminal screen;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    { InputReader reader(screen.terminal, ends[0]); }  // would hang if it could not stop
    ConsoleTerminal::Lock lock = screen.terminal.Acquire();
    EXPECT_FALSE(screen.terminal.InputDrained(lock));  // stopping is not the end of input
    lock.unlock();
    close(ends[0]);
    close(ends[1]);
}

// --- The modal loop with a stand-in for the main dialog ----------------------------

// Records the calls the loop makes; the test gives each its behaviour.
class StandInHandler : public DialogHandler {
  public:
    std::atomic<bool> working{false};  // what WorkRunning answers

    std::function<void(DialogWindow&)> onInit;
    std::function<void(DialogWindow&)> onOk;
    std::function<void(DialogWindow&, unsigned)> onSysCommand;
    std::function<void(DialogWindow&)> onCancel = [](DialogWindow& w) { w.EndDialog(kIdCancel); };

    bool OnInitDialog(std::shared_ptr<DialogWindow> window) override {
        window_ = window;
        calls.push_back("init");
        if (onInit) onInit(*window);
        return true;
    }
    void OnOK() override {
        calls.push_back("ok");
        threads.push_back(std::this_thread::get_id());
        if (onOk) onOk(*window_);
    }
    void OnCancel() override {
        calls.push_back("cancel");
        threads.push_back(std::this_thread::get_id());
        if (onCancel) onCancel(*window_);
    }
    void OnSysCommand(unsigned command) override {
        calls.push_back("sys " + std::to_string(command));
        threads.push_back(std::this_thread::get_id());
        if (onSysCommand) onSysCommand(*window_, command);
    }

    bool WorkRunning() const override { return working; }

    std::shared_ptr<DialogWindow> Window() const { return window_; }

    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;

  private:
    std::shared_ptr<DialogWindow> window_;
};

const std::string kShownTemplate =
    "[dialog] Tavrin USB Device Firmware Upgrade\n"
    "[version]\n"
    "[status] This program will upgrade the firmware of your Korvane Tavrin USB Device. Press "
    "Upgrade to begin.\n"
    "[progress] 0%\n"
    "[button] Upgrade: disabled\n"
    "[button] Close: enabled\n";

class ConsoleDialogHostTest : public ::testing::Test {
  protected:
    TestTerminal screen;
    ConsoleDesktop desktop{screen.terminal};
    ConsoleDialogHost host{screen.terminal};
    StandInHandler handler;
};

TEST_F(ConsoleDialogHostTest, ShowsTheTemplateAsInitialisedThenEndsAtCloseTyped) {
    screen.Type({"close"}, false);
    EXPECT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), kIdCancel);
    EXPECT_EQ(screen.Output(), kShownTemplate + "[input] type upgrade or close\n[dialog] closed\n");
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"init", "cancel"}));
}

TEST_F(ConsoleDialogHostTest, ChangesDuringInitialisationShowOnlyAsTheFirstPicture) {
    handler.onInit = [](DialogWindow& w) {
        w.SetControlText(IDC_STATUS_TEXT, "first");
        w.SetControlText(IDC_STATUS_TEXT, "second");
        w.SetControlText(IDC_FIRMWARE_VERSION, "Current Firmware Version: 1.0.131024");
        w.EnableControl(IDC_UPGRADE, true);
        w.AppendSystemMenuItem(16, "&About Tavrin USB Device Firmware Upgrade...");
    };
    screen.Type({}, true);
    EXPECT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), kIdCancel);
    EXPECT_EQ(screen.Output(),
              "[dialog] Tavrin USB Device Firmware Upgrade\n"
              "[version] Current Firmware Version: 1.0.131024\n"
              "[status] second\n"
              "[progress] 0%\n"
              "[button] Upgrade: enabled\n"
              "[button] Close: enabled\n"
              "[input] type upgrade, close or about\n"
              "[dialog] closed\n");
}

TEST_F(ConsoleDialogHostTest, EachLaterChangePrintsOneLineAndRepeatsPrintNothing) {
    handler.onInit = [](DialogWindow& w) { w.EnableControl(IDC_UPGRADE, true); };
    handler.onOk = [](DialogWindow& w) {
        w.EnableControl(IDC_UPGRADE, false);
        w.EnableControl(IDC_UPGRADE, false);
        w.SetControlText(IDC_STATUS_TEXT, "Done! ");
        w.SetControlText(IDC_STATUS_TEXT, "Done! ");
        w.SetControlText(IDC_PROGRESS, "ignored");  // a progress bar shows no text
        w.EnableControl(IDC_PROGRESS, false);       // nor looks disabled
        w.SetControlText(4711, "no such control");
    };
    screen.Type({"upgrade", "close"}, false);
    EXPECT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), kIdCancel);
    const std::string out = screen.Output();
    const std::string after = out.substr(out.find("[input] type"));
    EXPECT_EQ(after,
              "[input] type upgrade or close\n"
              "[button] Upgrade: disabled\n"
              "[status] Done! \n"
              "[dialog] closed\n");
}

TEST_F(ConsoleDialogHostTest, HandlerCallsRunOnTheLoopThreadAndDisabledButtonsIgnorePresses) {
    handler.onOk = [](DialogWindow& w) { w.EnableControl(IDC_CLOSE, true); };
    // Upgrade starts disabled, Close is disabled here: both presses are ignored
    // until the About item, which the stand-in makes enable Upgrade.
    handler.onSysCommand = [](DialogWindow& w, unsigned) { w.EnableControl(IDC_UPGRADE, true); };
    handler.onInit = [](DialogWindow& w) {
        w.EnableControl(IDC_CLOSE, false);
        w.AppendSystemMenuItem(16, "About");
    };
    screen.Type({"upgrade", "close", "about", "upgrade", "close"}, false);
    const auto loopThread = std::this_thread::get_id();
    EXPECT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), kIdCancel);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"init", "sys 16", "ok", "cancel"}));
    for (const auto& id : handler.threads) EXPECT_EQ(id, loopThread);
    const std::string out = screen.Output();
    EXPECT_NE(out.find("[input] upgrade: Upgrade is disabled"), std::string::npos);
    EXPECT_NE(out.find("[input] close: Close is disabled"), std::string::npos);
}

TEST_F(ConsoleDialogHostTest, EndedDuringInitialisationReturnsAtOnceAndShowsNothing) {
    handler.onInit = [](DialogWindow& w) {
        w.EndDialog(3);
        w.EndDialog(8);  // the first end code counts
    };
    EXPECT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), 3);
    EXPECT_EQ(screen.Output(), "");
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"init"}));
}

TEST_F(ConsoleDialogHostTest, EndDialogFromAnotherThreadWakesTheWaitingLoop) {
    std::thread worker;
    handler.onInit = [&](DialogWindow& w) {
        worker = std::thread([&w, this] {
            // Wait until the loop is up and waiting, then end it.
            screen.WaitForOutput("[input] type");
            w.SetControlText(IDC_STATUS_TEXT, "from the worker");
            w.EndDialog(8);
        });
    };
    EXPECT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), 8);
    worker.join();
    EXPECT_NE(screen.Output().find("[status] from the worker\n[dialog] closed\n"),
              std::string::npos);
}

TEST_F(ConsoleDialogHostTest, TheWindowIsInertOnceGone) {
    screen.Type({"close"}, false);
    ASSERT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), kIdCancel);
    const std::string before = screen.Output();
    DialogWindow& w = *handler.Window();
    w.SetControlText(IDC_STATUS_TEXT, "late");
    w.EnableControl(IDC_UPGRADE, true);
    w.UpdateAndShow();
    w.EndDialog(5);
    EXPECT_EQ(w.SendControlMessage(IDC_PROGRESS, kPbmSetPos, 50, 0), 0);
    EXPECT_EQ(w.SendControlMessage(IDC_PROGRESS, kPbmStepIt, 0, 0), 0);
    EXPECT_EQ(screen.Output(), before);
    EXPECT_EQ(host.CreateStrip(w), nullptr);
}

TEST_F(ConsoleDialogHostTest, UnknownTemplateCannotBeCreated) {
    EXPECT_EQ(host.RunModal(IDD_PROGRESS_STRIP, handler), -1);
    EXPECT_TRUE(handler.calls.empty());
}

TEST_F(ConsoleDialogHostTest, ProgressPrintsAtMostOncePerPercent) {
    handler.onOk = [](DialogWindow& w) {
        w.SendControlMessage(IDC_PROGRESS, kPbmSetPos, 0, 0);
        w.SendControlMessage(IDC_PROGRESS, kPbmSetRange, 0, MakeRange(0, 2581));
        w.SendControlMessage(IDC_PROGRESS, kPbmSetStep, 1, 0);
        for (int chunk = 0; chunk < 2581; ++chunk) {
            w.SendControlMessage(IDC_PROGRESS, kPbmStepIt, 0, 0);
            w.UpdateAndShow();
        }
    };
    handler.onInit = [](DialogWindow& w) { w.EnableControl(IDC_UPGRADE, true); };
    screen.Type({"upgrade", "close"}, false);
    host.RunModal(IDD_FLASH_DIALOG, handler);
    const std::string out = screen.Output();
    EXPECT_EQ(Occurrences(out, "[progress] "), 101u);  // 0% when shown, then 1% to 100%
    EXPECT_EQ(Occurrences(out, "[progress] 42%\n"), 1u);
    EXPECT_NE(out.find("[progress] 100%\n[dialog] closed"), std::string::npos);
}

TEST_F(ConsoleDialogHostTest, AboutItemShowsTheAboutBoxUntilOk) {
    handler.onInit = [](DialogWindow& w) { w.AppendSystemMenuItem(16, "About"); };
    handler.onSysCommand = [this](DialogWindow&, unsigned) { host.RunAboutBox(); };
    screen.Type({"about", "ok", "close"}, false);
    EXPECT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), kIdCancel);
    const std::string out = screen.Output();
    const std::string about = std::string("[about] ") + TAVRIN_TEXT_ABOUT_CAPTION + "\n[about] " +
                              TAVRIN_TEXT_ABOUT_VERSION + "\n[about] " + TAVRIN_COPYRIGHT +
                              "\n[about] answer ok\n[about] answered ok\n[dialog] closed\n";
    EXPECT_NE(out.find(about), std::string::npos) << out;
    EXPECT_NE(out.find("About Tavrin Firmware Upgrade"), std::string::npos);
    EXPECT_NE(out.find("Tavrin Firmware Upgrade Version 1.00"), std::string::npos);
}

TEST_F(ConsoleDialogHostTest, AboutWithoutTheMenuItemDoesNothing) {
    screen.Type({"about", "close"}, false);
    host.RunModal(IDD_FLASH_DIALOG, handler);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"init", "cancel"}));
}

TEST_F(ConsoleDialogHostTest, LoopKeepsRunningWhileAWorkersMessageBoxWaits) {
    std::thread worker;
    handler.onInit = [](DialogWindow& w) {
        w.EnableControl(IDC_UPGRADE, true);
        w.AppendSystemMenuItem(16, "About");
    };
    handler.onOk = [&](DialogWindow& w) {
        worker = std::thread([&w, this] {
            const std::string caption = "TavrinUpgrade";
            const int answer = desktop.MessageBox("worker box", &caption, kMbOk);
            w.SetControlText(IDC_STATUS_TEXT, "worker answered " + std::to_string(answer));
            w.EndDialog(7);
        });
    };
    handler.onSysCommand = [this](DialogWindow&, unsigned) { host.RunAboutBox(); };
    auto loop =
        std::async(std::launch::async, [&] { return host.RunModal(IDD_FLASH_DIALOG, handler); });
    screen.Type({"upgrade"}, false);
    ASSERT_TRUE(screen.WaitForOutput("[message] answer ok"));
    // The worker waits for its answer; the About box opens all the same.
    screen.Type({"about"}, false);
    ASSERT_TRUE(screen.WaitForOutput("[about] answer ok"));
    screen.Type({"ok"}, false);  // the worker's box opened first and takes it
    ASSERT_TRUE(screen.WaitForOutput("[status] worker answered 1"));
    screen.Type({"ok"}, false);
    EXPECT_EQ(loop.get(), 7);
    worker.join();
    const std::string out = screen.Output();
    EXPECT_LT(out.find("[about] answer ok"), out.find("[message] answered ok"));
}

// The end of input stands for Close only once the work Upgrade started is over.
TEST_F(ConsoleDialogHostTest, EndOfInputClosesOnlyAfterTheWorkerHasEnded) {
    std::thread worker;
    std::atomic<bool> workerDone{false};
    bool workerDoneAtCancel = false;
    handler.onInit = [](DialogWindow& w) { w.EnableControl(IDC_UPGRADE, true); };
    handler.onOk = [&](DialogWindow& w) {
        handler.working = true;
        worker = std::thread([&w, &workerDone, this] {
            // Close stays enabled until the device accepts the start, a while
            // after the request: the loop must not take that for the end.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            w.EnableControl(IDC_CLOSE, false);
            w.EnableControl(IDC_UPGRADE, false);
            w.SetControlText(IDC_STATUS_TEXT, "Upgrading in progress, please wait...");
            w.SetControlText(IDC_STATUS_TEXT, "Done! ");
            w.EnableControl(IDC_CLOSE, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // still finishing
            workerDone = true;
            handler.working = false;
        });
    };
    handler.onCancel = [&](DialogWindow& w) {
        workerDoneAtCancel = workerDone;
        w.EndDialog(kIdCancel);
    };
    screen.Type({"upgrade"}, true);
    EXPECT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), kIdCancel);
    worker.join();
    EXPECT_TRUE(workerDoneAtCancel);
    EXPECT_NE(screen.Output().find("[status] Done! \n[button] Close: enabled\n[dialog] closed\n"),
              std::string::npos)
        << screen.Output();
}

// Whether work runs is the handler's answer alone: a thread a handler call
// happens to leave behind does not count, and work the handler reports
// counts even on no thread of its own.
TEST_F(ConsoleDialogHostTest, EndOfInputAsksTheHandlerWhetherWorkRuns) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread bystander;
    std::atomic<bool> bystanderRunning{false};
    bool bystanderRunningAtCancel = false;
    handler.onInit = [](DialogWindow& w) { w.EnableControl(IDC_UPGRADE, true); };
    handler.onOk = [&](DialogWindow&) {
        bystanderRunning = true;
        bystander = std::thread([&] {
            released.wait_for(std::chrono::seconds(5));
            bystanderRunning = false;
        });
    };
    handler.onCancel = [&](DialogWindow& w) {
        bystanderRunningAtCancel = bystanderRunning;
        w.EndDialog(kIdCancel);
    };
    screen.Type({"upgrade"}, true);
    EXPECT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), kIdCancel);
    EXPECT_TRUE(bystanderRunningAtCancel);
    release.set_value();
    bystander.join();

    // Work the handler reports keeps the dialog open, thread or none.
    StandInHandler busy;
    busy.working = true;
    std::atomic<bool> cancelledWhileBusy{false};
    busy.onCancel = [&](DialogWindow& w) {
        cancelledWhileBusy = busy.working.load();
        w.EndDialog(kIdCancel);
    };
    TestTerminal quiet;
    ConsoleDialogHost quietHost{quiet.terminal};
    quiet.Type({}, true);
    auto loop = std::async(std::launch::async,
                           [&] { return quietHost.RunModal(IDD_FLASH_DIALOG, busy); });
    EXPECT_EQ(loop.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    busy.working = false;
    EXPECT_EQ(loop.get(), kIdCancel);
    EXPECT_FALSE(cancelledWhileBusy);
}

TEST_F(ConsoleDialogHostTest, EndOfInputWaitsForCloseToBeEnabled) {
    std::thread enabler;
    handler.onInit = [&](DialogWindow& w) {
        w.EnableControl(IDC_CLOSE, false);
        enabler = std::thread([&w] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            w.SetControlText(IDC_STATUS_TEXT, "ready");
            w.EnableControl(IDC_CLOSE, true);
        });
    };
    screen.Type({}, true);
    EXPECT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), kIdCancel);
    enabler.join();
    EXPECT_NE(screen.Output().find("[status] ready\n[button] Close: enabled\n[dialog] closed\n"),
              std::string::npos);
}

TEST_F(ConsoleDialogHostTest, SilentPresentationPrintsNothingAndIgnoresTheEndOfInput) {
    host.SetPresentation(false, false);
    // The dialog is ended from a thread no button started (so nothing keeps
    // the end of input waiting); had the end of input closed it, the code
    // would be 2.
    std::promise<DialogWindow*> shown;
    std::thread ender([&shown] {
        DialogWindow* w = shown.get_future().get();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        w->SetControlText(IDC_STATUS_TEXT, "not shown");
        w->SendControlMessage(IDC_PROGRESS, kPbmSetPos, 50, 0);
        w->EndDialog(8);
    });
    handler.onInit = [&](DialogWindow& w) {
        w.EnableControl(IDC_UPGRADE, true);
        shown.set_value(&w);
    };
    screen.Type({}, true);
    EXPECT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), 8);
    ender.join();
    EXPECT_EQ(screen.Output(), "");
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"init"}));
}

// The About item of a dialog that is not shown opens no box: a silent or
// progress run would wait for its answer after the firmware is written.
TEST_F(ConsoleDialogHostTest, SilentPresentationOpensNoAboutBox) {
    host.SetPresentation(false, false);
    handler.onInit = [](DialogWindow& w) { w.AppendSystemMenuItem(16, "About"); };
    handler.onSysCommand = [this](DialogWindow&, unsigned) { host.RunAboutBox(); };
    screen.Type({"about", "close"}, true);  // the end of input keeps a wrong box from hanging
    EXPECT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), kIdCancel);
    EXPECT_EQ(screen.Output(), "");
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"init", "cancel"}));
}

TEST_F(ConsoleDialogHostTest, SilentPresentationStillClosesAtCloseTyped) {
    host.SetPresentation(false, false);
    screen.Type({"close"}, true);
    EXPECT_EQ(host.RunModal(IDD_FLASH_DIALOG, handler), kIdCancel);
    EXPECT_EQ(screen.Output(), "");
}

// --- The progress strip --------------------------------------------------------

// What the run does with the strip: hidden at first, then one step per chunk.
void DriveStrip(StripWindow& strip, int chunks) {
    strip.Show(false);
    strip.SendProgressMessage(kPbmSetPos, 0, 0);
    strip.SendProgressMessage(kPbmSetRange32, 0, chunks);
    strip.SendProgressMessage(kPbmSetStep, 1, 0);
    for (int chunk = 0; chunk < chunks; ++chunk) {
        strip.Show(true);
        strip.SendProgressMessage(kPbmStepIt, 0, 0);
        strip.Update();
    }
    strip.Destroy();
}

TEST(ConsoleStrip, OnAPipeOneLinePerPercentAfterTheFirstStep) {
    TestTerminal screen(false);
    ConsoleStripWindow strip(screen.terminal, Rect{0, 0, 380, 24});
    strip.Show(false);
    strip.SendProgressMessage(kPbmSetRange32, 0, 2581);
    strip.Update();
    EXPECT_EQ(screen.Output(), "");  // hidden until the first step
    DriveStrip(strip, 2581);
    const std::string out = screen.Output();
    EXPECT_EQ(Occurrences(out, "[strip] "), 101u);
    EXPECT_EQ(out.find("[strip] [----------------------------------------]   0%\n"), 0u);
    EXPECT_NE(out.find("[strip] [########################################] 100%\n"),
              std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);
}

TEST(ConsoleStrip, HostCreatesItForALiveParentOnly) {
    TestTerminal screen;
    ConsoleDialogHost host(screen.terminal);
    StandInHandler handler;
    std::unique_ptr<StripWindow> whileOpen;
    handler.onInit = [&](DialogWindow& w) { whileOpen = host.CreateStrip(w); };
    screen.Type({"close"}, false);
    host.RunModal(IDD_FLASH_DIALOG, handler);
    EXPECT_NE(whileOpen, nullptr);
    EXPECT_EQ(host.CreateStrip(*handler.Window()), nullptr);
}

TEST(ConsoleStrip, OnATerminalTheLineIsRedrawnInPlaceAndEndedAtDestroy) {
    TestTerminal screen(true);
    ConsoleStripWindow strip(screen.terminal, Rect{0, 0, 380, 24});
    DriveStrip(strip, 4);
    const std::string out = screen.Output();
    EXPECT_EQ(Occurrences(out, "\r[strip] "), 5u);  // 0%, 25%, 50%, 75%, 100%
    EXPECT_EQ(Occurrences(out, "\n"), 1u);
    EXPECT_EQ(out.back(), '\n');
    // A message printed meanwhile starts on a line of its own.
    TestTerminal other(true);
    ConsoleStripWindow second(other.terminal, Rect{0, 0, 380, 24});
    second.Update();  // a new window paints at its first update
    ConsoleDesktop desktop(other.terminal);
    other.Type({}, true);
    desktop.MessageBox("box", nullptr, kMbOk);
    EXPECT_NE(other.Output().find("  0%\n[message] Error: box\n"), std::string::npos);
}

TEST(ConsoleStrip, MovesKeepingItsSizeAndIsInertOnceDestroyed) {
    TestTerminal screen;
    ConsoleStripWindow strip(screen.terminal, Rect{749, 491, 1129, 515});
    strip.MoveBehindParent(396, 670);
    const Rect moved = strip.WindowRect();
    EXPECT_EQ(moved.left, 396);
    EXPECT_EQ(moved.top, 670);
    EXPECT_EQ(moved.right, 396 + 380);
    EXPECT_EQ(moved.bottom, 670 + 24);
    strip.Destroy();
    strip.Show(true);
    EXPECT_EQ(strip.SendProgressMessage(kPbmStepIt, 0, 0), 0);
    EXPECT_EQ(screen.Output(), "");
}

}  // namespace
}  // namespace tavrin
