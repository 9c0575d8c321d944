// The command line: which arguments set which mode, and what is logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "doubles/memory_log_files.h"

namespace tavrin {
namespace {

// One row: the arguments of a single run and the three modes expected once all of them are parsed.
struct CommandLineCase {
    std::vector<std::string> arguments;
    bool silent;
    bool check;
    bool progress;
};

class AppCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(AppCommandLineTest, SetsTheModes) {
    FixedClock clock;
    MemoryLogFileSystem files;
    DiagnosticLog log(clock, files);
    CMyCommandLineInfo info(log);
    ParseCommandLine(GetParam().arguments, info);
    EXPECT_EQ(info.SilentMode, GetParam().silent);
    EXPECT_EQ(info.CheckMode, GetParam().check);
    EXPECT_EQ(info.ProgressMode, GetParam().progress);
}

// The rows pin that one leading "/" or "-" is dropped and the first character left decides, case
// included: "sample.log" sets silent as "/s" does, "files.txt" clears check as "/f" does, and "/S"
// changes nothing. "//s" keeps a slash in front, so it matches no option. Check starts true and a
// second "/f" leaves it false rather than toggling it; "/p" turns on silent as well as progress.
INSTANTIATE_TEST_SUITE_P(
    App, AppCommandLineTest,
    ::testing::Values(
        CommandLineCase{{}, false, true, false}, CommandLineCase{{"/s"}, true, true, false},
        CommandLineCase{{"-s"}, true, true, false}, CommandLineCase{{"s"}, true, true, false},
        CommandLineCase{{"/silent"}, true, true, false},
        CommandLineCase{{"/S"}, false, true, false}, CommandLineCase{{"-S"}, false, true, false},
        CommandLineCase{{"/p"}, true, true, true}, CommandLineCase{{"/p", "/s"}, true, true, true},
        CommandLineCase{{"/s", "/p"}, true, true, true},
        CommandLineCase{{"/f"}, false, false, false},
        CommandLineCase{{"files.txt"}, false, false, false},
        CommandLineCase{{"sample.log"}, true, true, false},
        CommandLineCase{{"/f", "/s", "/f"}, true, false, false},
        CommandLineCase{{"/"}, false, true, false}, CommandLineCase{{"-"}, false, true, false},
        CommandLineCase{{""}, false, true, false}, CommandLineCase{{"//s"}, false, true, false},
        CommandLineCase{{"/v1.2", "/iFF"}, false, true, false}));

TEST(AppCommandLine, TextAndHexParametersTakeWhatFollowsTheLetter) {
    FixedClock clock;
    MemoryLogFileSystem files;
    DiagnosticLog log(clock, files);
    CMyCommandLineInfo info(log);
    // The parameters point into the argument strings, which outlive the record.
    const std::vector<std::string> first = {"/vabc", "/i1F"};
    const std::vector<std::string> arguments = {"/vabc", "/i1F", "-v", "/iZZ"};
    ParseCommandLine(first, info);
    EXPECT_STREQ(info.TextParameter, "abc");
    // Without the slash and the letter, "/i1F" leaves "1F", which is 1 * 16 + 15 = 31.
    EXPECT_EQ(info.HexParameter, 0x1Fu);

    // A later v or i replaces the earlier value; /v gives an empty text, /iZZ 0.
    ParseCommandLine(arguments, info);
    EXPECT_STREQ(info.TextParameter, "");
    EXPECT_EQ(info.HexParameter, 0u);
}

// Reading skips blanks, takes a sign and an optional 0x, and stops at the first character that is
// no hex digit: "0X10g" gives 16. The result is held to 32 bits whatever the width of unsigned
// long: "-1" wraps to 0xFFFFFFFF, and "123456789", nine digits, saturates instead of losing its
// top digit.
TEST(AppCommandLine, HexReadsLikeStrtoulBase16) {
    const struct {
        const char* text;
        std::uint32_t value;
    } cases[] = {{"", 0},
                 {"ZZ", 0},
                 {"  1a", 0x1A},
                 {"0x7A02", 0x7A02},
                 {"0X10g", 0x10},
                 {"0x", 0},
                 {"-1", 0xFFFFFFFFu},
                 {"FFFFFFFF", 0xFFFFFFFFu},
                 {"123456789", 0xFFFFFFFFu},
                 {"+2", 2}};
    for (const auto& c : cases) EXPECT_EQ(ParseHex32(c.text), c.value) << c.text;
}

TEST(AppCommandLine, LogsEachArgumentAndEachRecognisedOption) {
    FixedClock clock(MakeLocalTime(2014, 3, 5, 9, 7, 3, 45));
    MemoryLogFileSystem files;
    DiagnosticLog log(clock, files);
    ASSERT_EQ(log.StartLog("cmd.log"), kLogOk);
    CMyCommandLineInfo info(log);
    // The braced list is gone after this call, so TextParameter must not be read below. "%s%d"
    // checks that an argument reaches the log as plain text, never as a format.
    ParseCommandLine({"/s", "-f", "p", "/S", "/v%s%d"}, info);
    log.StopLog();

    // Day before month, and milliseconds padded to three digits: 45 becomes 045.
    const std::string p = "[05/03/2014 09:07:03:045] ";
    const std::string end = "\r\n\r\r\n";
    // The whole file is compared, so an extra line fails too. "/S" and "/v%s%d" leave only their
    // argument line, with no option line after it.
    EXPECT_EQ(files.Contents("cmd.log"),
              p + "ParseParam - lpszParam [s]" + end +                         //
                  p + "ParseParam S - SilentMode [1]" + end +                  //
                  p + "ParseParam - lpszParam [f]" + end +                     //
                  p + "ParseParam F - CheckMode [0]" + end +                   //
                  p + "ParseParam - lpszParam [p]" + end +                     //
                  p + "ParseParam P - SilentMode [1] ProgressMode[1]" + end +  //
                  p + "ParseParam - lpszParam [S]" + end +                     //
                  p + "ParseParam - lpszParam [v%s%d]" + end);
}

}  // namespace
}  // namespace tavrin
