// The console program on a terminal as a person uses it: started in tmux (a
// real pseudo-terminal of a fixed size, on a tmux server of the test's own),
// worked with keys and signals, and read back from the screen. Each test has
// its own folder, single-instance lock and (by default) virtual clock; the
// emulator's latency makes an upgrade last long enough to be seen mid-way.
// Without tmux the tests skip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator/driver_codes.h"
#include "linux/child_process_arguments.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "res/texts.h"
#include "support/occurrences.h"
#include "support/program_resources.h"
#include "support/sanitized_build.h"
#include "support/test_files.h"
#include "support/trace_calls.h"

extern char** environ;

namespace tavrin {
namespace {

#ifdef TAVRIN_CONSOLE_PROGRAM

// Long enough for a sanitizer build's slowest step; polling ends sooner.
constexpr auto kScreenDeadline = std::chrono::seconds(90);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// 2,581 legacy chunks at 1.5 ms each: an upgrade of about four seconds.
constexpr const char* kSlowUpgrade = "transport=legacy;latency_us=1500";

bool TmuxInstalled() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/tmux").c_str(), X_OK) == 0) return true;
    return false;
}

// Runs `argv` and returns its standard output; -1 status when it cannot run.
int Capture(std::vector<std::string> args, std::string* out) {
    std::vector<std::string> env = ChildEnvironment({}, "TMUX=");  // never a nested client
    std::vector<char*> argv = ExecArray(args), envp = ExecArray(env);
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    out->clear();
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        out->append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The fill of the bar on `screen`, or -1 when none shows.
int BarPercent(const std::string& screen) {
    static const std::regex bar(R"(\] +(\d+)%)");
    std::smatch match;
    return std::regex_search(screen, match, bar) ? std::stoi(match[1]) : -1;
}

// The program in a tmux session of its own: `columns` x `rows`, started in
// `folder` by a script that then shows its exit status and the terminal's
// modes, and stays open to be read.
class TerminalSession {
  public:
    // `prelude`: shell lines run just before the program (a trap, a limit).
    TerminalSession(const std::string& folder, int columns, int rows, const std::string& emu,
                    const std::vector<std::string>& arguments = {},
                    const std::string& environment = "", const std::string& prelude = "")
        : socket_(folder + "/tmux.sock") {
        std::string run = "'" + std::string(TAVRIN_CONSOLE_PROGRAM) + "'";
        for (const std::string& argument : arguments) run += " " + argument;
        WriteFile(folder + "/session.sh",
                  // Ctrl-C reaches the script too: it goes on (a trap, not an
                  // ignored signal, which the program would inherit).
                  "trap : INT\n"
                  "unset TAVRIN_CONSOLE TAVRIN_RECORD\n" +
                      prelude + "export TAVRIN_EMU='" + emu + "' " + environment + "\n" + run +
                      "\n"
                      "echo \"[exit $?]\"\n"
                      "stty -a\n"
                      "exec sleep 3600\n");
        started_ = Tmux({"new-session", "-d", "-x", std::to_string(columns), "-y",
                         std::to_string(rows), "-c", folder, "sh " + folder + "/session.sh"}) == 0;
    }
    ~TerminalSession() {
        if (started_) Tmux({"kill-server"});
    }

    bool Started() const { return started_; }

    std::string Screen() {
        std::string screen;
        Tmux({"capture-pane", "-p"}, &screen);
        return screen;
    }

    // A pane variable, such as cursor_flag.
    std::string Show(const std::string& variable) {
        std::string value;
        Tmux({"display-message", "-p", "#{" + variable + "}"}, &value);
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }

    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args{"send-keys"};
        args.insert(args.end(), keys.begin(), keys.end());
        EXPECT_EQ(Tmux(args), 0);
    }

    // Polls the screen until `done` holds; the last screen is in `last`.
    // Gives up at once when the program has ended, unless `afterTheEnd`.
    bool WaitFor(const std::function<bool(const std::string&)>& done, std::string* last = nullptr,
                 bool afterTheEnd = false) {
        const auto giveUp = std::chrono::steady_clock::now() + kScreenDeadline;
        for (;;) {
            const std::string screen = Screen();
            if (last != nullptr) *last = screen;
            if (done(screen)) return true;
            if (!afterTheEnd && screen.find("[exit ") != std::string::npos) return false;
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(kPollInterval);
        }
    }

    ::testing::AssertionResult WaitForText(const std::string& text, std::string* last = nullptr,
                                           bool afterTheEnd = false) {
        std::string screen;
        if (WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; },
                    &screen, afterTheEnd)) {
            if (last != nullptr) *last = screen;
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "\"" << text << "\" never showed:\n" << screen;
    }

    // The program's process: the script's child.
    pid_t ProgramPid() {
        const std::string shell = Show("pane_pid");
        const std::string children = ReadFile("/proc/" + shell + "/task/" + shell + "/children");
        return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
    }

  private:
    int Tmux(std::vector<std::string> args, std::string* out = nullptr) {
        args.insert(args.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
        std::string ignored;
        return Capture(args, out != nullptr ? out : &ignored);
    }

    std::string socket_;
    bool started_ = false;
};

class ConsolePanel : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
        std::string pattern = "/tmp/tavrin-panel-XXXXXX";  // short: a socket path is limited
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    // `emu` with the test's own lock.
    std::string Emu(const std::string& emu) const {
        return (emu.empty() ? emu : emu + ";") + "lock=tavrin-panel-" +
               folder_.substr(folder_.rfind('-') + 1);
    }

    // After the program has ended: its status shows, and the terminal is as
    // a shell expects it: echo and line mode on, the cursor shown, the
    // normal screen back.
    void ExpectEndedAndTerminalGivenBack(TerminalSession& session, int status) {
        std::string screen;
        ASSERT_TRUE(session.WaitForText("[exit " + std::to_string(status) + "]", &screen));
        ASSERT_TRUE(session.WaitForText("eol2", &screen, true));  // stty -a has printed
        static const std::regex echoOn(R"((^|\s)echo(\s|$))");
        static const std::regex lineModeOn(R"((^|\s)icanon(\s|$))");
        EXPECT_TRUE(std::regex_search(screen, echoOn)) << screen;
        EXPECT_TRUE(std::regex_search(screen, lineModeOn)) << screen;
        EXPECT_EQ(session.Show("cursor_flag"), "1");
        EXPECT_EQ(session.Show("alternate_on"), "0");
    }

    std::string folder_;
};

TEST_F(ConsolePanel, ShowsTheDialogBeforeDuringAndAfterAnUpgrade) {
    TerminalSession session(folder_, 80, 24, Emu(kSlowUpgrade));
    ASSERT_TRUE(session.Started());

    std::string screen;
    ASSERT_TRUE(session.WaitForText("[C] Close", &screen));
    EXPECT_NE(screen.find("Tavrin USB Device Firmware Upgrade"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Current Firmware Version: 1.0.131024"), std::string::npos) << screen;
    EXPECT_NE(screen.find("This program will upgrade the firmware"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[U] Upgrade"), std::string::npos) << screen;
    EXPECT_NE(screen.find("A About"), std::string::npos) << screen;
    EXPECT_EQ(BarPercent(screen), 0) << screen;
    EXPECT_EQ(screen.find("[dialog]"), std::string::npos) << "the line protocol on a terminal";

    session.Keys({"u"});
    ASSERT_TRUE(session.WaitFor(
        [](const std::string& s) { return BarPercent(s) >= 5 && BarPercent(s) <= 90; }, &screen))
        << screen;
    EXPECT_NE(screen.find("Upgrading in progress, please wait..."), std::string::npos) << screen;
    EXPECT_NE(screen.find("[-] Upgrade"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[-] Close"), std::string::npos) << screen;
    // Redrawn in place: one bar, the caption on the top line, nothing scrolled.
    std::istringstream lines(screen);
    std::string top;
    std::getline(lines, top);
    EXPECT_NE(top.find("Tavrin USB Device Firmware Upgrade"), std::string::npos) << screen;
    EXPECT_EQ(Occurrences(screen, "%"), 1u) << screen;
    EXPECT_EQ(session.Show("history_size"), "0");

    ASSERT_TRUE(session.WaitForText("Done!", &screen));
    EXPECT_NE(screen.find("Current Firmware Version: 1.0.131025"), std::string::npos) << screen;
    EXPECT_EQ(BarPercent(screen), 100) << screen;
    EXPECT_NE(screen.find("[C] Close"), std::string::npos) << screen;

    session.Keys({"c"});
    ExpectEndedAndTerminalGivenBack(session, 0);
}

struct BoxCase {
    const char* name;
    const char* answerKey;  // as tmux names it
    bool upgrades;
};

class ConsolePanelBox : public ConsolePanel, public ::testing::WithParamInterface<BoxCase> {};

// The question before writing the same version again: a framed prompt over
// the panel, answered with one key.
TEST_P(ConsolePanelBox, AQuestionIsAnsweredWithAKey) {
    const std::string trace = folder_ + "/trace.jsonl";
    TerminalSession session(folder_, 80, 24,
                            Emu("transport=legacy;firmware=01001B59;trace=" + trace));
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitForText("[U] Upgrade"));
    session.Keys({"u"});
    std::string screen;
    ASSERT_TRUE(session.WaitForText("Do you want to continue?", &screen));
    EXPECT_NE(screen.find("has the same"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Tavrin Firmware Upgrade"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[Y] Yes"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[N] No"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Enter Yes"), std::string::npos) << screen;  // the default button
    // The dialog's keys go to the box while it is open.
    session.Keys({"c"});

    session.Keys({GetParam().answerKey});
    // Gone is told by the question's own line from the table: a literal
    // would find the box gone at once once the text changed.
    const std::string question = FindStringTableText(IDS_SAME_VERSION);
    const std::string asked = question.substr(question.rfind('\n') + 1);
    ASSERT_NE(screen.find(asked), std::string::npos) << screen;
    ASSERT_TRUE(session.WaitFor(
        [&asked](const std::string& s) { return s.find(asked) == std::string::npos; }, &screen));
    if (GetParam().upgrades) {
        ASSERT_TRUE(session.WaitForText("Done!", &screen));
    } else {
        EXPECT_NE(screen.find("Press Upgrade to begin."), std::string::npos) << screen;
    }
    session.Keys({"Escape"});
    ExpectEndedAndTerminalGivenBack(session, 0);
    // A No wrote nothing; a Yes wrote the carried firmware again, every chunk.
    EXPECT_EQ(CountRequests(ReadCalls(ReadFile(trace)), emu::kIoctlData),
              GetParam().upgrades ? CarriedImageChunks(64) : 0u);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsolePanelBox,
                         ::testing::Values(BoxCase{"No", "n", false},
                                           BoxCase{"EnterIsTheDefaultYes", "Enter", true}),
                         [](const ::testing::TestParamInfo<BoxCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ConsolePanel, TheAboutBoxOpensWithAAndClosesWithEnter) {
    TerminalSession session(folder_, 80, 24, Emu(""));
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitForText("[U] Upgrade"));
    session.Keys({"a"});
    std::string screen;
    ASSERT_TRUE(session.WaitForText(TAVRIN_TEXT_ABOUT_CAPTION, &screen));
    EXPECT_NE(screen.find("Tavrin Firmware Upgrade Version 1.00"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[O] OK"), std::string::npos) << screen;
    session.Keys({"Enter"});
    ASSERT_TRUE(session.WaitFor(
        [](const std::string& s) { return s.find(TAVRIN_TEXT_ABOUT_CAPTION) == std::string::npos; },
        &screen));
    EXPECT_NE(screen.find("[U] Upgrade"), std::string::npos) << screen;
    session.Keys({"C"});
    ExpectEndedAndTerminalGivenBack(session, 0);
}

// A half-written firmware is what a person least wants: Ctrl-C during the
// upgrade is refused with a note and the upgrade runs to its end; once it
// has, Ctrl-C closes the dialog.
TEST_F(ConsolePanel, CtrlCMidUpgradeIsRefusedAndTheUpgradeCompletes) {
    const std::string state = folder_ + "/tavrin.state";
    TerminalSession session(folder_, 80, 24, Emu(std::string(kSlowUpgrade) + ";state=" + state));
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitForText("[U] Upgrade"));
    session.Keys({"u"});
    std::string screen;
    ASSERT_TRUE(session.WaitFor(
        [](const std::string& s) { return BarPercent(s) >= 5 && BarPercent(s) <= 60; }, &screen))
        << screen;
    session.Keys({"C-c"});
    ASSERT_TRUE(session.WaitForText("must not be interrupted", &screen));
    EXPECT_LT(BarPercent(screen), 100) << screen;
    // The program is still there, and so is its panel.
    EXPECT_EQ(screen.find("[exit"), std::string::npos) << screen;

    ASSERT_TRUE(session.WaitForText("Done!", &screen));
    EXPECT_NE(screen.find("Current Firmware Version: 1.0.131025"), std::string::npos) << screen;
    EXPECT_EQ(ReadFile(state), "01001B59\n");

    session.Keys({"C-c"});
    ExpectEndedAndTerminalGivenBack(session, 0);
}

// SIGTERM and SIGHUP end the program by that signal, as without the panel;
// SIGABRT is the program failing. The terminal is given back each time.
class ConsolePanelSignal : public ConsolePanel, public ::testing::WithParamInterface<int> {};

TEST_P(ConsolePanelSignal, MidUpgradeTheTerminalIsGivenBack) {
    TerminalSession session(folder_, 80, 24, Emu(kSlowUpgrade));
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitForText("[U] Upgrade"));
    session.Keys({"u"});
    std::string screen;
    ASSERT_TRUE(session.WaitFor(
        [](const std::string& s) { return BarPercent(s) >= 5 && BarPercent(s) <= 60; }, &screen))
        << screen;
    EXPECT_EQ(session.Show("cursor_flag"), "0");  // the panel hides it
    EXPECT_EQ(session.Show("alternate_on"), "1");
    const pid_t program = session.ProgramPid();
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, GetParam()), 0);
    ExpectEndedAndTerminalGivenBack(session, 128 + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Console, ConsolePanelSignal, ::testing::Values(SIGTERM, SIGHUP, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// An installer that ignores a signal around the firmware write (`trap ''
// HUP`: a dropped SSH session) gets the upgrade to its end, as with the
// lines: the panel answers only the signals that would reach the program.
class ConsolePanelIgnoredSignal : public ConsolePanel, public ::testing::WithParamInterface<int> {};

TEST_P(ConsolePanelIgnoredSignal, StaysIgnoredAndTheUpgradeRunsToItsEnd) {
    const std::string state = folder_ + "/tavrin.state";
    const std::string name = sigabbrev_np(GetParam());
    TerminalSession session(folder_, 80, 24, Emu(std::string(kSlowUpgrade) + ";state=" + state),
                            {"/p"}, "", "trap '' " + name + "\n");
    ASSERT_TRUE(session.Started());
    std::string screen;
    ASSERT_TRUE(session.WaitFor(
        [](const std::string& s) { return BarPercent(s) >= 5 && BarPercent(s) <= 60; }, &screen))
        << screen;
    const pid_t program = session.ProgramPid();
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, GetParam()), 0);
    ExpectEndedAndTerminalGivenBack(session, 0);
    EXPECT_EQ(ReadFile(state), "01001B59\n");
}

INSTANTIATE_TEST_SUITE_P(Console, ConsolePanelIgnoredSignal,
                         ::testing::Values(SIGHUP, SIGTERM, SIGQUIT, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// Stopped (`kill -STOP`, as a job is) and continued after a shell has put
// the terminal back in line mode (`fg`): the panel takes its own mode again,
// so a key works without Enter.
TEST_F(ConsolePanel, AfterAStopAndAContinueTheKeysNeedNoEnter) {
    TerminalSession session(folder_, 80, 24, Emu(""));
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitForText("[C] Close"));
    const pid_t program = session.ProgramPid();
    ASSERT_GT(program, 0);
    const std::string tty = session.Show("pane_tty");
    const auto mode = [&tty] {
        std::string out;
        Capture({"stty", "-F", tty, "-a"}, &out);
        return out;
    };
    static const std::regex lineMode(R"((^|\s)icanon(\s|$))");
    ASSERT_FALSE(std::regex_search(mode(), lineMode)) << mode();

    ASSERT_EQ(kill(program, SIGSTOP), 0);
    std::string ignored;
    ASSERT_EQ(Capture({"stty", "-F", tty, "icanon", "echo"}, &ignored), 0);
    ASSERT_TRUE(std::regex_search(mode(), lineMode));
    ASSERT_EQ(kill(program, SIGCONT), 0);

    const auto giveUp = std::chrono::steady_clock::now() + kScreenDeadline;
    while (std::regex_search(mode(), lineMode) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(kPollInterval);
    EXPECT_FALSE(std::regex_search(mode(), lineMode)) << "still in line mode after the continue";
    EXPECT_TRUE(session.WaitForText("[C] Close"));  // drawn again
    session.Keys({"c"});
    ExpectEndedAndTerminalGivenBack(session, 0);
}

// Few descriptors (`ulimit -n`): whatever the limit leaves, the run shows
// the panel or the lines and can be closed with C or "close".
TEST_F(ConsolePanel, WithFewDescriptorsTheRunCanBeSeenAndClosed) {
    if (kSanitizedBuild) GTEST_SKIP() << "the sanitizer's run-time needs descriptors of its own";
    for (int limit = 7; limit <= 12; ++limit) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        const std::string folder = folder_ + "/" + std::to_string(limit);
        std::filesystem::create_directory(folder);
        TerminalSession session(folder, 132, 24, Emu(""), {}, "",
                                "ulimit -n " + std::to_string(limit) + "\n");
        ASSERT_TRUE(session.Started());
        std::string screen;
        ASSERT_TRUE(session.WaitFor(
            [](const std::string& s) {
                return s.find("[C] Close") != std::string::npos ||
                       s.find("[input] type upgrade") != std::string::npos;
            },
            &screen))
            << screen;
        if (screen.find("[input] type upgrade") != std::string::npos) {
            EXPECT_NE(screen.find("[dialog] Tavrin USB Device Firmware Upgrade"), std::string::npos)
                << screen;
            session.Keys({"close", "Enter"});
        } else {
            session.Keys({"c"});
        }
        ExpectEndedAndTerminalGivenBack(session, 0);
    }
}

// A silent run ends by itself: with the dialog not shown, A opens no About
// box that the end of the run would wait for.
TEST_F(ConsolePanel, ProgressModeOpensNoBoxAndEndsByItself) {
    TerminalSession session(folder_, 80, 24, Emu(kSlowUpgrade), {"/p"});
    ASSERT_TRUE(session.Started());
    std::string screen;
    ASSERT_TRUE(session.WaitFor(
        [](const std::string& s) { return BarPercent(s) >= 5 && BarPercent(s) <= 60; }, &screen))
        << screen;
    session.Keys({"a"});
    ExpectEndedAndTerminalGivenBack(session, 0);
    // Every line the box would show, from the table, and the item that opens it.
    std::string item = FindStringTableText(IDS_ABOUTBOX);
    item.erase(item.find('&'), 1);
    for (const std::string& text :
         {std::string(TAVRIN_TEXT_ABOUT_CAPTION), std::string(TAVRIN_TEXT_ABOUT_VERSION),
          std::string(TAVRIN_COPYRIGHT), item})
        EXPECT_EQ(session.Screen().find(text), std::string::npos) << text << " in:\n"
                                                                  << session.Screen();
}

// What goes to standard error while the panel is up survives it: a log that
// cannot be written (the file-size limit, 10 KiB, stops it during the
// upgrade, after the panel is drawn) is reported once the terminal is given
// back.
TEST_F(ConsolePanel, StandardErrorWrittenUnderThePanelShowsAfterIt) {
    TerminalSession session(folder_, 80, 40, Emu(""), {}, "", "ulimit -f 20\n");
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitForText("[U] Upgrade"));
    session.Keys({"u"});
    std::string screen;
    ASSERT_TRUE(session.WaitForText("Done!", &screen));
    session.Keys({"c"});
    ExpectEndedAndTerminalGivenBack(session, 0);
    screen = session.Screen();
    EXPECT_EQ(Occurrences(screen, "cannot write the log"), 1u) << screen;
    EXPECT_LT(screen.find("cannot write the log"), screen.find("[exit 0]")) << screen;
}

// A panel that cannot be made falls back to the lines, with one note:
// ncurses cannot hold a screen of the size the environment names.
struct UnmadePanelCase {
    const char* name;
    const char* environment;
    const char* prelude;
};

class ConsolePanelUnmade : public ConsolePanel,
                           public ::testing::WithParamInterface<UnmadePanelCase> {};

TEST_P(ConsolePanelUnmade, GivesTheLinesWithANote) {
    // Wide enough for the note on one line.
    TerminalSession session(folder_, 132, 24, Emu(""), {}, GetParam().environment,
                            GetParam().prelude);
    ASSERT_TRUE(session.Started());
    std::string screen;
    ASSERT_TRUE(session.WaitForText("[input] type upgrade, close or about", &screen));
    EXPECT_EQ(Occurrences(screen, "the line protocol is used"), 1u) << screen;
    EXPECT_NE(screen.find("[dialog] Tavrin USB Device Firmware Upgrade"), std::string::npos)
        << screen;
    session.Keys({"close", "Enter"});
    ExpectEndedAndTerminalGivenBack(session, 0);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsolePanelUnmade,
                         ::testing::Values(UnmadePanelCase{"ScreenTooLarge",
                                                           "LINES=100000 COLUMNS=100000", ""},
                                           UnmadePanelCase{"ScreenTooWide", "COLUMNS=100000", ""}),
                         [](const ::testing::TestParamInfo<UnmadePanelCase>& info) {
                             return std::string(info.param.name);
                         });

// 60 columns: the panel narrows, the status text wraps, and every word of
// it, the bar's percentage and both buttons stay in view.
TEST_F(ConsolePanel, FitsASixtyColumnTerminal) {
    TerminalSession session(folder_, 60, 20, Emu(""));
    ASSERT_TRUE(session.Started());
    std::string screen;
    ASSERT_TRUE(session.WaitForText("[C] Close", &screen));
    EXPECT_NE(screen.find("Tavrin USB Device Firmware Upgrade"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Current Firmware Version: 1.0.131024"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[U] Upgrade"), std::string::npos) << screen;
    EXPECT_EQ(BarPercent(screen), 0) << screen;
    // The introduction's words, from the table: a literal line would pass
    // the wrap check below once the text changed.
    std::vector<std::string> words;
    std::istringstream introduction(TAVRIN_TEXT_MAIN_INTRODUCTION);
    for (std::string word; introduction >> word;) words.push_back(word);
    ASSERT_GT(words.size(), 2u);
    for (const std::string& word : words)
        EXPECT_NE(screen.find(word), std::string::npos) << word << " missing:\n" << screen;
    const std::string opening = words[0] + " " + words[1];
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);) {
        // The text wraps rather than running off the frame.
        EXPECT_FALSE(line.find(opening) != std::string::npos &&
                     line.find(words.back()) != std::string::npos)
            << screen;
        // The bar's line ends in the frame's right edge, just after the percentage.
        const std::size_t percent = line.find("0%");
        if (percent == std::string::npos) continue;
        const std::size_t edge = line.find_first_not_of(' ', percent + 2);
        EXPECT_NE(edge, std::string::npos) << "no right edge: " << line;
        EXPECT_EQ(line.find_first_of(' ', edge), std::string::npos) << line;
    }
    session.Keys({"Escape"});
    ExpectEndedAndTerminalGivenBack(session, 0);
}

// The progress strip of /p: a bar line of its own, without the dialog.
TEST_F(ConsolePanel, ProgressModeShowsTheStripAlone) {
    TerminalSession session(folder_, 80, 24, Emu(kSlowUpgrade), {"/p"});
    ASSERT_TRUE(session.Started());
    std::string screen;
    ASSERT_TRUE(session.WaitFor([](const std::string& s) { return BarPercent(s) >= 1; }, &screen))
        << screen;
    EXPECT_NE(screen.find("Progress ["), std::string::npos) << screen;
    EXPECT_EQ(screen.find(FindStringTableText(IDS_CURRENT_VERSION)), std::string::npos) << screen;
    EXPECT_EQ(Occurrences(screen, "%"), 1u) << screen;
    ExpectEndedAndTerminalGivenBack(session, 0);
}

// TAVRIN_CONSOLE=lines gives the line protocol on a terminal too.
TEST_F(ConsolePanel, LinesAreAvailableOnATerminal) {
    TerminalSession session(folder_, 80, 24, Emu(""), {}, "TAVRIN_CONSOLE=lines");
    ASSERT_TRUE(session.Started());
    std::string screen;
    ASSERT_TRUE(session.WaitForText("[input] type upgrade, close or about", &screen));
    EXPECT_NE(screen.find("[dialog] Tavrin USB Device Firmware Upgrade"), std::string::npos)
        << screen;
    session.Keys({"close", "Enter"});
    ExpectEndedAndTerminalGivenBack(session, 0);
}

#else  // TAVRIN_CONSOLE_PROGRAM

// Said in the results rather than compiled to nothing: a build without the
// program must not read as one whose program passed.
TEST(ConsolePanel, NeedsTheTerminalProgram) {
    GTEST_SKIP() << "tavrin-upgrade is not built here (no programs/linux/main.cpp), so "
                    "the panel on a terminal is not tested";
}

#endif  // TAVRIN_CONSOLE_PROGRAM

}  // namespace
}  // namespace tavrin
