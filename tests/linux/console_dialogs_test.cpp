// The console's user interface: the percent a bar shows, answers to message
// boxes, the main dialog's modal loop with stand-in events, and the progress
// strip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console_main_view.h"
#include "platform/console/console_strip.h"
#include "platform/console/console_terminal.h"
#include "platform/console/console_user_interface.h"
#include "platform/console/input_reader.h"
#include "platform/view.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "res/texts.h"
#include "support/occurrences.h"

namespace tavrin {
namespace {

// --- How far a bar is filled ----------------------------------------------------

TEST(ConsoleProgressPercent, IsTheStepsDoneOfTheTotalRoundedDown) {
    struct Case {
        std::uint32_t done;
        std::uint32_t total;
        int percent;
    };
    const Case cases[] = {
        {0, 0, 0},  // a bar of no steps stays empty
        {5, 0, 0},
        {0, 2581, 0},
        {25, 2581, 0},  // 0.97%
        {26, 2581, 1},  // 1.007%
        {2580, 2581, 99},
        {2581, 2581, 100},
        {1, 3, 33},
        {2, 3, 66},
        {82580, 165160, 50},             // above a 16-bit range
        {0xFFFFFFFEu, 0xFFFFFFFFu, 99},  // no overflow in the product
        {0xFFFFFFFFu, 0xFFFFFFFFu, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentDone(c.done, c.total), c.percent) << c.done << " of " << c.total;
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
    BoxKind kind;                          // a notice (OK) or a question (Yes/No)
    std::vector<std::string> typedBefore;  // typed before the box opens
    std::vector<std::string> typedAfter;   // typed while it is open
    bool inputEnds;
    const char* expected;  // the button's word
};

class ConsoleMessageBox : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ConsoleMessageBox, TakesTheTypedAnswerOrTheDefault) {
    const AnswerCase& c = GetParam();
    TestTerminal screen;
    ConsoleUserInterface ui(screen.terminal);
    screen.Type(c.typedBefore, false);
    auto yes = std::async(std::launch::async, [&] {
        const std::string caption = "Caption";
        if (c.kind == BoxKind::YesNo) return ui.AskYesNo("Question?", caption);
        ui.ShowNotice(NoticeKind::Warning, "Question?", &caption);
        return false;
    });
    ASSERT_TRUE(screen.WaitForOutput("[message] answer "));
    screen.Type(c.typedAfter, c.inputEnds);
    EXPECT_EQ(yes.get(), std::string(c.expected) == "yes");
    const std::string answered = std::string("[message] answered ") + c.expected + "\n";
    const std::string out = screen.Output();
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), answered.size())), answered) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleMessageBox,
    ::testing::Values(
        AnswerCase{"OkTyped", BoxKind::Ok, {}, {"ok"}, false, "ok"},
        AnswerCase{"OkAtEndOfInput", BoxKind::Ok, {}, {}, true, "ok"},
        AnswerCase{"NoTyped", BoxKind::YesNo, {}, {"no"}, false, "no"},
        AnswerCase{"YesWithBlanksAndCapitals", BoxKind::YesNo, {}, {"  YES\r"}, false, "yes"},
        AnswerCase{"EmptyLineGivesDefault", BoxKind::YesNo, {}, {""}, false, "yes"},
        // Nobody is left to ask: a question is refused whatever its default
        // (it may stand before a firmware write), a notice is taken.
        AnswerCase{"YesNoAtEndOfInputIsNo", BoxKind::YesNo, {}, {}, true, "no"},
        AnswerCase{"EmptyLineThenEndOfInput", BoxKind::YesNo, {}, {""}, true, "yes"},
        AnswerCase{"WrongWordIsRefused", BoxKind::YesNo, {}, {"ok", "no"}, false, "no"},
        // "cancel" is an answer word that no box of the program takes.
        AnswerCase{"CancelIsRefusedByEveryBox", BoxKind::Ok, {}, {"cancel", "ok"}, false, "ok"},
        AnswerCase{"TypedAhead", BoxKind::YesNo, {"no"}, {}, false, "no"},
        // An Enter pressed while no box is open does not answer a later box.
        AnswerCase{"EarlyEmptyLineIgnored", BoxKind::YesNo, {""}, {"no"}, false, "no"},
        // Commands go to the dialog, not to the box.
        AnswerCase{"CommandsAreNoAnswers", BoxKind::Ok, {"close"}, {}, true, "ok"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(ConsoleMessageBoxText, NullCaptionShowsErrorAndEveryLineOfTheText) {
    TestTerminal screen;
    ConsoleUserInterface ui(screen.terminal);
    screen.Type({"ok"}, false);
    const std::string text = FindStringTableText(IDS_NOT_ALLOWED);
    ui.ShowNotice(NoticeKind::Warning, text, nullptr);
    EXPECT_EQ(screen.Output(),
              "[message] Error: The firmware running in your device has different version. \n"
              "[message] Firmware Upgrade is not allowed!\n"
              "[message] answer ok\n"
              "[message] answered ok\n");
}

// Every kind of notice is the same box on the terminal: the kind is its icon.
TEST(ConsoleMessageBoxText, EveryNoticeKindShowsTheSameBox) {
    for (NoticeKind kind : {NoticeKind::Information, NoticeKind::Warning, NoticeKind::Error,
                            NoticeKind::SystemModal}) {
        TestTerminal screen;
        ConsoleUserInterface ui(screen.terminal);
        screen.Type({}, true);
        const std::string caption = "TavrinUpgrade";
        ui.ShowNotice(kind, "text", &caption);
        EXPECT_EQ(screen.Output(),
                  "[message] TavrinUpgrade: text\n[message] answer ok\n[message] answered ok\n");
    }
}

// The interface holds the panel it is handed for its own life: boxes are
// drawn, not printed, while it lives, and the terminal never calls that
// screen again once it is gone.
TEST(ConsolePanelHandOver, TheInterfaceAttachesItsScreenForItsLifeOnly) {
    struct CountingScreen : ConsoleScreen {
        int repaints = 0;
        void Repaint() override { ++repaints; }
    } panel;
    TestTerminal screen;
    screen.Type({}, true);
    {
        ConsoleUserInterface ui(screen.terminal, &panel);
        ui.ShowNotice(NoticeKind::Warning, "drawn", nullptr);
        EXPECT_GT(panel.repaints, 0);
        EXPECT_EQ(screen.Output(), "");
    }
    const int repaintsWhileHeld = panel.repaints;
    ConsoleUserInterface lines(screen.terminal);
    lines.ShowNotice(NoticeKind::Warning, "printed", nullptr);
    EXPECT_EQ(panel.repaints, repaintsWhileHeld);
    EXPECT_EQ(screen.Output(),
              "[message] Error: printed\n[message] answer ok\n[message] answered ok\n");
}

TEST(ConsoleMessageBoxText, EmptyCaptionShowsTheTextAlone) {
    TestTerminal screen;
    ConsoleUserInterface ui(screen.terminal);
    screen.Type({}, true);
    const std::string empty;
    ui.ShowNotice(NoticeKind::Warning, "Hello", &empty);
    EXPECT_EQ(screen.Output().rfind("[message] Hello\n", 0), 0u) << screen.Output();
}

TEST(ConsoleMessageBoxOrder, BoxesTakeAnswersInTheOrderTheyOpened) {
    TestTerminal screen;
    ConsoleUserInterface ui(screen.terminal);
    auto one = std::async(std::launch::async, [&] { return ui.AskYesNo("1", "first"); });
    ASSERT_TRUE(screen.WaitForOutput("[message] first: 1"));
    auto two = std::async(std::launch::async, [&] { return ui.AskYesNo("2", "second"); });
    ASSERT_TRUE(screen.WaitForOutput("[message] second: 2"));
    screen.Type({"no", "yes"}, false);
    EXPECT_FALSE(one.get());
    EXPECT_TRUE(two.get());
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
    EXPECT_EQ(
        Occurrences(out, "[input] a line longer than 1024 bytes: the rest of it is dropped\n"), 1u)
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
        {"\xc2\x9b"
         "31m",
         "\\xC2\\x9B31m"},  // C1 CSI as UTF-8
        {"\x9b"
         "31m",
         "\\x9B31m"},                         // C1 CSI as one byte
        {"\xc3", "\\xC3"},                    // cut-off sequence
        {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},  // over-long form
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

// --- The modal loop with stand-in events ------------------------------------------

constexpr int kEndCancel = 2;

// Records the calls the loop makes; the test gives each its behaviour.
class StandInEvents : public MainViewEvents {
  public:
    std::atomic<bool> working{false};  // what WorkRunning answers

    std::function<void(MainView&)> onInit;
    std::function<void(MainView&)> onOk;
    std::function<void(MainView&)> onAbout;
    std::function<void(MainView&)> onCancel = [](MainView& v) { v.EndDialog(kEndCancel); };

    void OnInitDialog(std::shared_ptr<MainView> view) override {
        view_ = view;
        calls.push_back("init");
        if (onInit) onInit(*view);
    }
    void OnOK() override { Record("ok", onOk); }
    void OnCancel() override { Record("cancel", onCancel); }
    void OnAbout() override { Record("about", onAbout); }
    bool WorkRunning() const override { return working; }

    std::shared_ptr<MainView> View() const { return view_; }

    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;

  private:
    void Record(const char* call, const std::function<void(MainView&)>& behaviour) {
        calls.push_back(call);
        threads.push_back(std::this_thread::get_id());
        if (behaviour) behaviour(*view_);
    }

    std::shared_ptr<MainView> view_;
};

const std::string kShownAtStart =
    "[dialog] Tavrin USB Device Firmware Upgrade\n"
    "[version]\n"
    "[status] This program will upgrade the firmware of your Korvane Tavrin USB Device. Press "
    "Upgrade to begin.\n"
    "[progress] 0%\n"
    "[button] Upgrade: disabled\n"
    "[button] Close: enabled\n";

class ConsoleMainDialogTest : public ::testing::Test {
  protected:
    TestTerminal screen;
    ConsoleUserInterface ui{screen.terminal};
    StandInEvents events;
};

TEST_F(ConsoleMainDialogTest, ShowsTheDialogAsItStartsThenEndsAtCloseTyped) {
    screen.Type({"close"}, false);
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Interactive), kEndCancel);
    EXPECT_EQ(screen.Output(), kShownAtStart + "[input] type upgrade or close\n[dialog] closed\n");
    EXPECT_EQ(events.calls, (std::vector<std::string>{"init", "cancel"}));
}

TEST_F(ConsoleMainDialogTest, ChangesDuringInitialisationShowOnlyAsTheFirstPicture) {
    events.onInit = [](MainView& v) {
        v.ShowStatus("first");
        v.ShowStatus("second");
        v.ShowDeviceVersion("Current Firmware Version: 1.0.131024");
        v.EnableButton(ViewButton::Upgrade, true);
        v.OfferAbout("&About Tavrin USB Device Firmware Upgrade...");
    };
    screen.Type({}, true);
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Interactive), kEndCancel);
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

TEST_F(ConsoleMainDialogTest, EachLaterChangePrintsOneLineAndRepeatsPrintNothing) {
    events.onInit = [](MainView& v) { v.EnableButton(ViewButton::Upgrade, true); };
    events.onOk = [](MainView& v) {
        v.EnableButton(ViewButton::Upgrade, false);
        v.EnableButton(ViewButton::Upgrade, false);
        v.ShowStatus("Done! ");
        v.ShowStatus("Done! ");
        v.BeginProgress(10);  // still 0%: the bar does not change
        v.EndProgress();
    };
    screen.Type({"upgrade", "close"}, false);
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Interactive), kEndCancel);
    const std::string out = screen.Output();
    const std::string after = out.substr(out.find("[input] type"));
    EXPECT_EQ(after,
              "[input] type upgrade or close\n"
              "[button] Upgrade: disabled\n"
              "[status] Done! \n"
              "[dialog] closed\n");
}

TEST_F(ConsoleMainDialogTest, EventsRunOnTheLoopThreadAndDisabledButtonsIgnorePresses) {
    events.onOk = [](MainView& v) { v.EnableButton(ViewButton::Close, true); };
    // Upgrade starts disabled, Close is disabled here: both presses are ignored
    // until the About item, which the stand-in makes enable Upgrade.
    events.onAbout = [](MainView& v) { v.EnableButton(ViewButton::Upgrade, true); };
    events.onInit = [](MainView& v) {
        v.EnableButton(ViewButton::Close, false);
        v.OfferAbout("About");
    };
    screen.Type({"upgrade", "close", "about", "upgrade", "close"}, false);
    const auto loopThread = std::this_thread::get_id();
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Interactive), kEndCancel);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"init", "about", "ok", "cancel"}));
    for (const auto& id : events.threads) EXPECT_EQ(id, loopThread);
    const std::string out = screen.Output();
    EXPECT_NE(out.find("[input] upgrade: Upgrade is disabled"), std::string::npos);
    EXPECT_NE(out.find("[input] close: Close is disabled"), std::string::npos);
}

// What the view's contract says of an end, an inert view and an exception
// out of an event is tested on this interface with the others'
// (console_view_contract_test.cpp); here what the terminal shows of them.

// Ended while it initialises, the dialog is never printed.
TEST_F(ConsoleMainDialogTest, EndedDuringInitialisationShowsNothing) {
    events.onInit = [](MainView& v) { v.EndDialog(3); };
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Interactive), 3);
    EXPECT_EQ(screen.Output(), "");
}

// An event that throws ends the dialog: the loop prints its end last, and
// Ctrl-C has no dialog to go to any more.
TEST_F(ConsoleMainDialogTest, AnEventThatThrowsPrintsTheEndAndLeavesCtrlCNoDialog) {
    events.onInit = [](MainView& v) { v.EnableButton(ViewButton::Upgrade, true); };
    events.onOk = [](MainView&) { throw std::runtime_error("from OnOK"); };
    screen.Type({"upgrade", "close"}, false);
    EXPECT_THROW(ui.RunMainDialog(events, DialogPresentation::Interactive), std::runtime_error);
    const std::string out = screen.Output();
    EXPECT_EQ(out.substr(out.size() - std::string("[dialog] closed\n").size()),
              "[dialog] closed\n");
    EXPECT_FALSE(screen.terminal.Interrupt());
}

TEST_F(ConsoleMainDialogTest, ProgressPrintsAtMostOncePerPercent) {
    events.onOk = [](MainView& v) {
        v.BeginProgress(2581);
        for (int chunk = 0; chunk < 2581; ++chunk) v.StepProgress();
        v.EndProgress();
    };
    events.onInit = [](MainView& v) { v.EnableButton(ViewButton::Upgrade, true); };
    screen.Type({"upgrade", "close"}, false);
    ui.RunMainDialog(events, DialogPresentation::Interactive);
    const std::string out = screen.Output();
    EXPECT_EQ(Occurrences(out, "[progress] "), 101u);  // 0% when shown, then 1% to 100%
    EXPECT_EQ(Occurrences(out, "[progress] 42%\n"), 1u);
    EXPECT_NE(out.find("[progress] 100%\n[dialog] closed"), std::string::npos);
}

// A second run starts the bar again from nothing: one 0% line, then its own
// percents; steps past the end leave it full.
TEST_F(ConsoleMainDialogTest, ProgressBegunAgainStartsFromNothing) {
    events.onOk = [](MainView& v) {
        v.BeginProgress(2);
        v.StepProgress();
        v.BeginProgress(4);
        for (int step = 0; step < 6; ++step) v.StepProgress();
    };
    events.onInit = [](MainView& v) { v.EnableButton(ViewButton::Upgrade, true); };
    screen.Type({"upgrade", "close"}, false);
    ui.RunMainDialog(events, DialogPresentation::Interactive);
    const std::string out = screen.Output();
    EXPECT_NE(out.find("[progress] 50%\n[progress] 0%\n[progress] 25%\n[progress] 50%\n"
                       "[progress] 75%\n[progress] 100%\n[dialog] closed\n"),
              std::string::npos)
        << out;
}

TEST_F(ConsoleMainDialogTest, AboutItemShowsTheAboutBoxUntilOk) {
    events.onInit = [](MainView& v) { v.OfferAbout("About"); };
    events.onAbout = [](MainView& v) { v.ShowAbout(); };
    screen.Type({"about", "ok", "close"}, false);
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Interactive), kEndCancel);
    const std::string out = screen.Output();
    const std::string about = std::string("[about] ") + TAVRIN_TEXT_ABOUT_CAPTION + "\n[about] " +
                              TAVRIN_TEXT_ABOUT_VERSION + "\n[about] " + TAVRIN_COPYRIGHT +
                              "\n[about] answer ok\n[about] answered ok\n[dialog] closed\n";
    EXPECT_NE(out.find(about), std::string::npos) << out;
    EXPECT_NE(out.find("About Tavrin Firmware Upgrade"), std::string::npos);
    EXPECT_NE(out.find("Tavrin Firmware Upgrade Version 1.00"), std::string::npos);
}

TEST_F(ConsoleMainDialogTest, AboutWithoutTheMenuItemDoesNothing) {
    screen.Type({"about", "close"}, false);
    ui.RunMainDialog(events, DialogPresentation::Interactive);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"init", "cancel"}));
    EXPECT_NE(screen.Output().find("[input] about: the window has no About item\n"),
              std::string::npos);
}

TEST_F(ConsoleMainDialogTest, LoopKeepsRunningWhileAWorkersMessageBoxWaits) {
    std::thread worker;
    events.onInit = [](MainView& v) {
        v.EnableButton(ViewButton::Upgrade, true);
        v.OfferAbout("About");
    };
    events.onOk = [&](MainView&) {
        worker = std::thread([view = events.View(), this] {
            const std::string caption = "TavrinUpgrade";
            ui.ShowNotice(NoticeKind::Warning, "worker box", &caption);
            view->ShowStatus("worker answered");
            view->EndDialog(7);
        });
    };
    events.onAbout = [](MainView& v) { v.ShowAbout(); };
    auto loop = std::async(std::launch::async, [&] {
        return ui.RunMainDialog(events, DialogPresentation::Interactive);
    });
    screen.Type({"upgrade"}, false);
    ASSERT_TRUE(screen.WaitForOutput("[message] answer ok"));
    // The worker waits for its answer; the About box opens all the same.
    screen.Type({"about"}, false);
    ASSERT_TRUE(screen.WaitForOutput("[about] answer ok"));
    screen.Type({"ok"}, false);  // the worker's box opened first and takes it
    ASSERT_TRUE(screen.WaitForOutput("[status] worker answered"));
    screen.Type({"ok"}, false);
    EXPECT_EQ(loop.get(), 7);
    worker.join();
    const std::string out = screen.Output();
    EXPECT_LT(out.find("[about] answer ok"), out.find("[message] answered ok"));
}

// A panel that cannot draw when its first picture comes hands the terminal
// to the lines: the dialog and the box that wait are printed whole, and the
// typed words answer and close as on any pipe.
TEST_F(ConsoleMainDialogTest, AScreenThatCannotDrawHandsTheDialogAndItsBoxesToTheLines) {
    struct SilentScreen : ConsoleScreen {
        void Repaint() override {}
    } silentScreen;
    // Handed to the interface, as the program hands it its panel.
    ConsoleUserInterface panelUi{screen.terminal, &silentScreen};
    std::thread worker;
    events.onInit = [&](MainView& v) {
        v.EnableButton(ViewButton::Upgrade, true);
        worker = std::thread([&panelUi] {
            const std::string caption = "TavrinUpgrade";
            panelUi.ShowNotice(NoticeKind::Warning, "worker box", &caption);
        });
    };
    auto loop = std::async(std::launch::async, [&] {
        return panelUi.RunMainDialog(events, DialogPresentation::Interactive);
    });
    const auto boxOpen = [this] { return !screen.terminal.Snapshot().boxes.empty(); };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!boxOpen() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(boxOpen());
    EXPECT_EQ(screen.Output(), "");  // drawn, not printed

    screen.terminal.DetachScreen();
    std::string shown = kShownAtStart;
    shown.replace(shown.find("Upgrade: disabled"), 17, "Upgrade: enabled");
    EXPECT_EQ(screen.Output(), shown + "[input] type upgrade or close\n"
                                       "[message] TavrinUpgrade: worker box\n"
                                       "[message] answer ok\n");
    screen.Type({"ok", "close"}, false);
    EXPECT_EQ(loop.get(), kEndCancel);
    worker.join();
}

// Ctrl-C reaches the program even while Close is disabled; a program that
// refuses to close leaves the dialog up and the user is told why.
TEST_F(ConsoleMainDialogTest, CtrlCIsACloseRequestAndARefusalIsExplained) {
    events.onInit = [](MainView& v) { v.EnableButton(ViewButton::Close, false); };
    std::atomic<int> requests{0};
    events.onCancel = [&](MainView& v) {
        if (++requests == 2) v.EndDialog(kEndCancel);  // the first is refused
    };
    auto loop = std::async(std::launch::async, [&] {
        return ui.RunMainDialog(events, DialogPresentation::Interactive);
    });
    ASSERT_TRUE(screen.WaitForOutput("[input] type"));
    EXPECT_TRUE(screen.terminal.Interrupt());
    EXPECT_TRUE(screen.WaitForOutput(
        "[input] Ctrl-C: the upgrade is running and must not be interrupted; Close is possible "
        "once it has ended.\n"));
    EXPECT_TRUE(screen.terminal.Interrupt());
    // A loop the requests did not reach is ended here, so that it fails, not hangs.
    if (loop.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        events.View()->EndDialog(99);
    EXPECT_EQ(loop.get(), kEndCancel);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(Occurrences(screen.Output(), "[input] Ctrl-C"), 1u);
}

// The end of input stands for Close only once the work Upgrade started is over.
TEST_F(ConsoleMainDialogTest, EndOfInputClosesOnlyAfterTheWorkerHasEnded) {
    std::thread worker;
    std::atomic<bool> workerDone{false};
    bool workerDoneAtCancel = false;
    events.onInit = [](MainView& v) { v.EnableButton(ViewButton::Upgrade, true); };
    events.onOk = [&](MainView&) {
        events.working = true;
        worker = std::thread([view = events.View(), &workerDone, this] {
            // Close stays enabled until the device accepts the start, a while
            // after the request: the loop must not take that for the end.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            view->EnableButton(ViewButton::Close, false);
            view->EnableButton(ViewButton::Upgrade, false);
            view->ShowStatus("Upgrading in progress, please wait...");
            view->ShowStatus("Done! ");
            view->EnableButton(ViewButton::Close, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // still finishing
            workerDone = true;
            events.working = false;
        });
    };
    events.onCancel = [&](MainView& v) {
        workerDoneAtCancel = workerDone;
        v.EndDialog(kEndCancel);
    };
    screen.Type({"upgrade"}, true);
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Interactive), kEndCancel);
    worker.join();
    EXPECT_TRUE(workerDoneAtCancel);
    EXPECT_NE(screen.Output().find("[status] Done! \n[button] Close: enabled\n[dialog] closed\n"),
              std::string::npos)
        << screen.Output();
}

// Whether work runs is the events' answer alone: a thread an event happens
// to leave behind does not count, and work the events report counts even on
// no thread of its own.
TEST_F(ConsoleMainDialogTest, EndOfInputAsksTheEventsWhetherWorkRuns) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread bystander;
    std::atomic<bool> bystanderRunning{false};
    bool bystanderRunningAtCancel = false;
    events.onInit = [](MainView& v) { v.EnableButton(ViewButton::Upgrade, true); };
    events.onOk = [&](MainView&) {
        bystanderRunning = true;
        bystander = std::thread([&] {
            released.wait_for(std::chrono::seconds(5));
            bystanderRunning = false;
        });
    };
    events.onCancel = [&](MainView& v) {
        bystanderRunningAtCancel = bystanderRunning;
        v.EndDialog(kEndCancel);
    };
    screen.Type({"upgrade"}, true);
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Interactive), kEndCancel);
    EXPECT_TRUE(bystanderRunningAtCancel);
    release.set_value();
    bystander.join();

    // Work the events report keeps the dialog open, thread or none.
    StandInEvents busy;
    busy.working = true;
    std::atomic<bool> cancelledWhileBusy{false};
    busy.onCancel = [&](MainView& v) {
        cancelledWhileBusy = busy.working.load();
        v.EndDialog(kEndCancel);
    };
    TestTerminal quiet;
    ConsoleUserInterface quietUi{quiet.terminal};
    quiet.Type({}, true);
    auto loop = std::async(std::launch::async, [&] {
        return quietUi.RunMainDialog(busy, DialogPresentation::Interactive);
    });
    EXPECT_EQ(loop.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    busy.working = false;
    EXPECT_EQ(loop.get(), kEndCancel);
    EXPECT_FALSE(cancelledWhileBusy);
}

TEST_F(ConsoleMainDialogTest, EndOfInputWaitsForCloseToBeEnabled) {
    std::thread enabler;
    events.onInit = [&](MainView& v) {
        v.EnableButton(ViewButton::Close, false);
        enabler = std::thread([view = events.View()] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            view->ShowStatus("ready");
            view->EnableButton(ViewButton::Close, true);
        });
    };
    screen.Type({}, true);
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Interactive), kEndCancel);
    enabler.join();
    EXPECT_NE(screen.Output().find("[status] ready\n[button] Close: enabled\n[dialog] closed\n"),
              std::string::npos);
}

TEST_F(ConsoleMainDialogTest, SilentPresentationPrintsNothingAndIgnoresTheEndOfInput) {
    // The dialog is ended from a thread no button started (so nothing keeps
    // the end of input waiting); had the end of input closed it, the code
    // would be 2.
    std::promise<std::shared_ptr<MainView>> shown;
    std::thread ender([&shown] {
        const std::shared_ptr<MainView> v = shown.get_future().get();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        v->ShowStatus("not shown");
        v->BeginProgress(2);
        v->StepProgress();
        v->EndDialog(8);
    });
    events.onInit = [&](MainView& v) {
        v.EnableButton(ViewButton::Upgrade, true);
        shown.set_value(events.View());
    };
    screen.Type({}, true);
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Silent), 8);
    ender.join();
    EXPECT_EQ(screen.Output(), "");
    EXPECT_EQ(events.calls, (std::vector<std::string>{"init"}));
}

// The About item of a dialog that is not shown opens no box: a silent or
// progress run would wait for its answer after the firmware is written.
TEST_F(ConsoleMainDialogTest, SilentPresentationOpensNoAboutBox) {
    events.onInit = [](MainView& v) { v.OfferAbout("About"); };
    events.onAbout = [](MainView& v) { v.ShowAbout(); };
    screen.Type({"about", "close"}, true);  // the end of input keeps a wrong box from hanging
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Silent), kEndCancel);
    EXPECT_EQ(screen.Output(), "");
    EXPECT_EQ(events.calls, (std::vector<std::string>{"init", "cancel"}));
}

TEST_F(ConsoleMainDialogTest, SilentPresentationStillClosesAtCloseTyped) {
    screen.Type({"close"}, true);
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Silent), kEndCancel);
    EXPECT_EQ(screen.Output(), "");
}

// --- The progress strip --------------------------------------------------------

// What the run does with the strip: open, then one step per chunk, closed.
void DriveStrip(MainView& view, std::uint32_t chunks) {
    ASSERT_TRUE(view.OpenStrip(chunks));
    for (std::uint32_t chunk = 0; chunk < chunks; ++chunk) view.StepStrip();
    view.CloseStrip();
}

TEST(ConsoleStrip, OnAPipeOneLinePerPercentAfterTheFirstStep) {
    TestTerminal screen(false);
    ConsoleMainView view(screen.terminal, false);
    ASSERT_TRUE(view.OpenStrip(2581));
    EXPECT_EQ(screen.Output(), "");  // hidden until the first step
    view.CloseStrip();
    DriveStrip(view, 2581);
    const std::string out = screen.Output();
    EXPECT_EQ(Occurrences(out, "[strip] "), 101u);
    EXPECT_EQ(out.find("[strip] [----------------------------------------]   0%\n"), 0u);
    EXPECT_NE(out.find("[strip] [########################################] 100%\n"),
              std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);
}

// That the strip goes with its dialog is the view's contract
// (console_view_contract_test.cpp); here the line it leaves on a terminal
// with the dialog not shown.
TEST(ConsoleStrip, TheDialogsEndEndsTheStripsLine) {
    TestTerminal screen(true);
    ConsoleUserInterface ui(screen.terminal);
    StandInEvents events;
    events.onInit = [&](MainView& v) {
        ASSERT_TRUE(v.OpenStrip(4));
        v.StepStrip();
    };
    screen.Type({"close"}, false);
    EXPECT_EQ(ui.RunMainDialog(events, DialogPresentation::Silent), kEndCancel);
    // The dialog took its strip down, with the line ended.
    EXPECT_EQ(screen.Output(),
              "\r[strip] [----------------------------------------]   0%"
              "\r[strip] [##########------------------------------]  25%\n");
}

TEST(ConsoleStrip, OnATerminalTheLineIsRedrawnInPlaceAndEndedAtClose) {
    TestTerminal screen(true);
    ConsoleMainView view(screen.terminal, false);
    DriveStrip(view, 4);
    const std::string out = screen.Output();
    EXPECT_EQ(Occurrences(out, "\r[strip] "), 5u);  // 0%, 25%, 50%, 75%, 100%
    EXPECT_EQ(Occurrences(out, "\n"), 1u);
    EXPECT_EQ(out.back(), '\n');
    // A message printed meanwhile starts on a line of its own.
    TestTerminal other(true);
    ConsoleMainView second(other.terminal, false);
    ASSERT_TRUE(second.OpenStrip(4));
    second.StepStrip();
    ConsoleUserInterface ui(other.terminal);
    other.Type({}, true);
    ui.ShowNotice(NoticeKind::Warning, "box", nullptr);
    EXPECT_NE(other.Output().find(" 25%\n[message] Error: box\n"), std::string::npos);
}

TEST(ConsoleStrip, StaysFullPastItsEndAndIsInertOnceClosed) {
    TestTerminal screen(false);
    ConsoleMainView view(screen.terminal, false);
    ASSERT_TRUE(view.OpenStrip(2));
    for (int step = 0; step < 5; ++step) view.StepStrip();
    EXPECT_EQ(Occurrences(screen.Output(), "[strip] "), 3u);  // 0%, 50%, 100%
    EXPECT_EQ(Occurrences(screen.Output(), "] 100%\n"), 1u);
    view.CloseStrip();
    const std::string before = screen.Output();
    view.StepStrip();
    view.CloseStrip();
    EXPECT_EQ(screen.Output(), before);
}

}  // namespace
}  // namespace tavrin
