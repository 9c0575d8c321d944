// The panel's pieces apart from the terminal: how the picture is laid out at
// a given width, how keys reach the dialog and its boxes, Ctrl-C, and the
// choice between the panel and the line protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console_mode.h"
#include "platform/console/console_terminal.h"
#include "platform/console/panel_layout.h"
#include "res/texts.h"

namespace tavrin {
namespace {

// Joins a row's segments in order with nothing between them, so a test compares what the reader
// sees and not how the row was divided. The `dim` mark is lost here; a test that needs it must
// walk the segments itself.
std::string RowText(const PanelRow& row) {
    std::string text;
    for (const PanelSegment& segment : row) text += segment.text;
    return text;
}

// The newline after each row keeps a search from matching across two rows: a text is found only if
// one row holds all of it.
std::string AllRows(const FramedContent& content) {
    std::string text;
    for (const PanelRow& row : content.rows) text += RowText(row) + "\n";
    return text;
}

// The button keeps its 'U' even when `upgradeEnabled` is false, so a test can tell that the
// layout, not the picture, replaces the letter by a dash. `percent` matters only to the Progress
// control.
DialogPicture MainDialog(bool upgradeEnabled, int percent) {
    return DialogPicture{TAVRIN_TEXT_MAIN_CAPTION,
                         {{0, ControlKind::Text, "Current Firmware Version: 1.0.131024", true, 0},
                          {0, ControlKind::Text, TAVRIN_TEXT_MAIN_INTRODUCTION, true, 0},
                          {0, ControlKind::Progress, "", true, percent},
                          {'U', ControlKind::Button, "Upgrade", upgradeEnabled, 0},
                          {'C', ControlKind::Button, "Close", true, 0}},
                         true};
}

// --- Text ----------------------------------------------------------------------

struct WrapCase {
    const char* text;
    int width;
    // The exact rows expected, blanks at the row ends dropped. An empty text gives no rows at all,
    // not one empty row.
    std::vector<std::string> lines;
};

// Width counts columns, not bytes: "café" is five bytes but fits a width of 4. A word longer than
// the width is cut where the row ends, so "three" at 3 becomes "thr" and "ee", while "two" still
// starts a row of its own.
TEST(ConsolePanelText, WrapsAtBlanksCutsLongWordsAndKeepsTheTextsLines) {
    const WrapCase cases[] = {
        {"Done! ", 20, {"Done!"}},
        {"one two three", 7, {"one two", "three"}},
        {"one two three", 3, {"one", "two", "thr", "ee"}},
        {"first line. \nsecond", 40, {"first line.", "second"}},
        {"", 10, {}},
        {"a\x1b[2Jb", 40, {"a\\x1B[2Jb"}},  // a control byte never reaches the terminal
        {"caf\xc3\xa9 au lait", 4, {"caf\xc3\xa9", "au", "lait"}},  // é is one column
    };
    for (const WrapCase& c : cases)
        EXPECT_EQ(WrapText(c.text, c.width), c.lines) << c.text << " at " << c.width;
}

TEST(ConsolePanelText, TheBarFillsItsWidthWithThePercentage) {
    for (int width : {10, 30, 72}) {
        for (int percent : {0, 1, 57, 100}) {
            const std::string bar = BarText(percent, width);
            EXPECT_EQ(TextColumns(bar), width) << bar;
            const int filled = static_cast<int>(std::count(bar.begin(), bar.end(), '#'));
            // Seven columns of the width are not cells; they hold what stands around them, the
            // percentage included. The fill rounds down: at width 30 there are 23 cells, and 57%
            // fills 57 * 23 / 100 = 13. At width 72, 1% of 65 cells fills none, so only the number
            // shows that progress has begun.
            const int cells = width - 7;
            EXPECT_EQ(filled, percent * cells / 100) << bar;
            EXPECT_NE(bar.find(std::to_string(percent) + "%"), std::string::npos) << bar;
        }
    }
}

// --- The main dialog -------------------------------------------------------------

TEST(ConsolePanelLayout, TheDialogShowsEveryControlAndTheKeysOfEnabledButtons) {
    const FramedContent content = LayOutDialog(MainDialog(false, 42), 76);
    const std::string text = AllRows(content);
    EXPECT_EQ(content.title, TAVRIN_TEXT_MAIN_CAPTION);
    EXPECT_NE(text.find("Current Firmware Version: 1.0.131024"), std::string::npos) << text;
    EXPECT_NE(text.find(" 42%"), std::string::npos) << text;
    EXPECT_NE(text.find("[-] Upgrade"), std::string::npos) << text;  // disabled: no key
    EXPECT_NE(text.find("[C] Close"), std::string::npos) << text;
    EXPECT_NE(content.keys.find("Esc"), std::string::npos);
    EXPECT_NE(content.keys.find("A About"), std::string::npos);
    // Stays false when no segment is exactly "[-] Upgrade", so the check also fails if the label
    // is split over several segments or joined to its neighbour.
    bool dimUpgrade = false;
    for (const PanelRow& row : content.rows)
        for (const PanelSegment& segment : row)
            if (segment.text == "[-] Upgrade") dimUpgrade = segment.dim;
    EXPECT_TRUE(dimUpgrade);
}

// However narrow, no row is wider than the frame's inside, and no word of
// the status text is lost.
TEST(ConsolePanelLayout, EveryWidthKeepsRowsInsideTheFrameAndTheWholeText) {
    for (int width = kPanelMinWidth; width <= kPanelMaxWidth; ++width) {
        const FramedContent content = LayOutDialog(MainDialog(true, 100), width);
        std::string words;
        for (const PanelRow& row : content.rows) {
            const std::string text = RowText(row);
            EXPECT_LE(TextColumns(text), width - 4) << "width " << width << ": " << text;
            // The blank between rows makes a word cut at a row's end unfindable, so the search
            // below fails for a split word as well as for a missing one.
            words += text + " ";
        }
        for (const char* word : {"Korvane", "Tavrin", "begin.", "Upgrade", "Close", "100%"})
            EXPECT_NE(words.find(word), std::string::npos) << word << " at width " << width;
    }
}

TEST(ConsolePanelLayout, ABoxNamesItsButtonsAndItsDefault) {
    const BoxPicture box{0,
                         "Tavrin Firmware Upgrade",
                         {"Continue?"},
                         {BoxButton::Yes, BoxButton::No},
                         BoxButton::No};
    const FramedContent content = LayOutBox(box, 40);
    const std::string text = AllRows(content);
    EXPECT_NE(text.find("Continue?"), std::string::npos) << text;
    EXPECT_NE(text.find("[Y] Yes"), std::string::npos) << text;
    EXPECT_NE(text.find("[N] No"), std::string::npos) << text;
    // Compared whole, not searched: the dialog's Esc and About hints must not appear while a box
    // is described.
    EXPECT_EQ(content.keys, "Enter No");
}

// Buttons share a row up to the last column; one column less puts them one
// under the other.
TEST(ConsolePanelLayout, ButtonsShareARowWhenTheyFillTheWidthExactly) {
    const BoxPicture box{0,
                         "Tavrin Firmware Upgrade",
                         {"Continue?"},
                         {BoxButton::Yes, BoxButton::No},
                         BoxButton::No};
    struct Case {
        // "[Y] Yes" is 7 columns, the gap 4 and "[N] No" 6, which makes 17. Width 21 leaves
        // exactly 17 inside the frame; width 20 leaves 16, one too few.
        int width;  // the frame's 4 columns and the buttons' 17
        std::vector<std::string> buttonRows;
    };
    for (const Case& c : {Case{21, {"[Y] Yes    [N] No"}}, Case{20, {"[Y] Yes", "[N] No"}}}) {
        const FramedContent content = LayOutBox(box, c.width);
        // Cleared at each blank row, so only the button rows remain at the end. Without a blank
        // row between them, "Continue?" would stay in the list and the comparison would fail.
        std::vector<std::string> below;  // the rows after the last blank one
        for (const PanelRow& row : content.rows) {
            if (RowText(row).empty())
                below.clear();
            else
                below.push_back(RowText(row));
        }
        EXPECT_EQ(below, c.buttonRows) << "width " << c.width;
    }
}

// --- Keys --------------------------------------------------------------------------

class ConsolePanelKeys : public ::testing::Test {
  protected:
    // Declared before `terminal`, which is constructed with it: members are built in this order
    // and destroyed in reverse, so the stream outlives the terminal.
    std::ostringstream out;
    ConsoleTerminal terminal{out, true};
};

TEST_F(ConsolePanelKeys, DialogKeysBecomeCommandsAndOthersDoNothing) {
    // Seven keys give four commands: Escape counts as a second Close, while 'x', Enter and 'y'
    // leave nothing behind. The loop below relies on TakeCommand giving an empty result, rather
    // than waiting, once the commands are used up.
    for (char key : {'u', 'c', kKeyEscape, 'a', 'x', kKeyEnter, 'y'}) terminal.AddKey(key);
    ConsoleTerminal::Lock lock = terminal.Acquire();
    std::vector<ConsoleCommand> taken;
    while (const auto command = terminal.TakeCommand(lock)) taken.push_back(*command);
    EXPECT_EQ(taken, (std::vector<ConsoleCommand>{ConsoleCommand::Upgrade, ConsoleCommand::Close,
                                                  ConsoleCommand::Close, ConsoleCommand::About}));
}

struct BoxKeyCase {
    const char* name;
    BoxKind kind;
    // Every key before the last is one the box must ignore; the last one gives the answer.
    std::vector<char> keys;
    BoxButton answer;
};

class ConsolePanelBoxKeys : public ConsolePanelKeys,
                            public ::testing::WithParamInterface<BoxKeyCase> {};

TEST_P(ConsolePanelBoxKeys, AnOpenBoxTakesTheKeys) {
    const BoxKeyCase& c = GetParam();
    // AwaitAnswer blocks until a key answers, so it needs a thread of its own.
    // `std::launch::async` is required: a deferred call would start only at `get()`, and the loop
    // below would wait for a box that never opens.
    std::future<BoxButton> answer = std::async(std::launch::async, [&] {
        ConsoleTerminal::Lock lock = terminal.Acquire();
        return terminal.AwaitAnswer(lock, c.kind, "message", "caption", {"text"});
    });
    // Keys count only once the box is on the picture.
    for (;;) {
        if (!terminal.Snapshot().boxes.empty()) break;
        std::this_thread::yield();
    }
    // Sent any earlier, 'u' and 'c' would become the dialog's Upgrade and Close, and the last
    // check of this test would find them.
    for (char key : c.keys) terminal.AddKey(key);
    // `get()` returns only after AwaitAnswer has, so the snapshot that follows sees the state
    // after the answer.
    EXPECT_EQ(answer.get(), c.answer);
    EXPECT_TRUE(terminal.Snapshot().boxes.empty());
    ConsoleTerminal::Lock lock = terminal.Acquire();
    EXPECT_FALSE(terminal.TakeCommand(lock)) << "a key for the box reached the dialog";
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsolePanelBoxKeys,
    ::testing::Values(
        BoxKeyCase{"LetterOfAButton", BoxKind::YesNo, {'u', 'c', 'n'}, BoxButton::No},
        BoxKeyCase{"EnterGivesTheDefault", BoxKind::YesNo, {kKeyEnter}, BoxButton::Yes},
        BoxKeyCase{"EnterInAnOkBox", BoxKind::Ok, {'n', kKeyEnter}, BoxButton::Ok},
        BoxKeyCase{"EscapeIsOkInAnOkBox", BoxKind::Ok, {'y', kKeyEscape}, BoxButton::Ok},
        BoxKeyCase{
            "EscapeDoesNothingInAYesNoBox", BoxKind::YesNo, {kKeyEscape, 'y'}, BoxButton::Yes}),
    [](const ::testing::TestParamInfo<BoxKeyCase>& info) { return std::string(info.param.name); });

TEST_F(ConsolePanelKeys, CtrlCIsACloseRequestOnlyWhileADialogRuns) {
    EXPECT_FALSE(terminal.Interrupt());
    ConsoleTerminal::Lock lock = terminal.Acquire();
    terminal.SetDialogRunning(lock, true);
    // Released before Interrupt, which is called without a lock here as above, and taken again
    // because TakeCommand is given the held lock.
    lock.unlock();
    EXPECT_TRUE(terminal.Interrupt());
    lock.lock();
    EXPECT_EQ(terminal.TakeCommand(lock), ConsoleCommand::Interrupt);
}

// --- Lines or panel ------------------------------------------------------------------

struct ModeCase {
    // nullptr stands for an unset variable, "" for one set to nothing; both choose as "auto" does.
    const char* variable;
    bool outputIsTerminal;
    bool inputIsTerminal;
    ConsolePresentation presentation;
    // True only for a panel whose input is a terminal too; with piped input the panel is still
    // drawn but takes no keys.
    bool keys;
    bool error;
};

TEST(ConsoleMode, PanelOnlyOnATerminalAndNotWhenLinesAreAskedFor) {
    const ModeCase cases[] = {
        {nullptr, true, true, ConsolePresentation::Panel, true, false},
        {"", true, true, ConsolePresentation::Panel, true, false},
        {"auto", true, false, ConsolePresentation::Panel, false, false},  // words from a pipe
        {nullptr, false, true, ConsolePresentation::Lines, false, false},
        {"lines", true, true, ConsolePresentation::Lines, false, false},
        {"panel\x1b", true, true, ConsolePresentation::Lines, false, true},
    };
    for (const ModeCase& c : cases) {
        const ConsoleModeChoice choice =
            ChooseConsoleMode(c.variable, c.outputIsTerminal, c.inputIsTerminal);
        // A null pointer cannot be printed as a string, so the unset case gets a label of its own.
        SCOPED_TRACE(c.variable != nullptr ? c.variable : "(unset)");
        EXPECT_EQ(choice.presentation, c.presentation);
        EXPECT_EQ(choice.keys, c.keys);
        EXPECT_EQ(!choice.error.empty(), c.error);
        // Matters for the "panel\x1b" case: an unknown value selects the lines and sets an error,
        // and a message quoting that value must not carry its raw escape byte to the terminal.
        EXPECT_EQ(choice.error.find('\x1b'), std::string::npos);
    }
}

}  // namespace
}  // namespace tavrin
