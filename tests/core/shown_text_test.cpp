// The one escaping of shown text: what each kind of byte becomes under both
// choices (the terminal's and the replay messages'), and the hex digits.
#include "platform/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin {
namespace {

TEST(ShownText, EachChoiceEscapesItsOwnBytes) {
    struct Case {
        std::string text;
        std::string printableUtf8;
        std::string allButControls;
    };
    const Case cases[] = {
        {"plain text", "plain text", "plain text"},
        {"a\nb\x1b[2J\x7f", "a\\x0Ab\\x1B[2J\\x7F", "a\\x0Ab\\x1B[2J\\x7F"},
        {std::string("nul\0x", 5), "nul\\x00x", "nul\\x00x"},
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},                // printable UTF-8 stays
        {"\xc2\x9b" "31m", "\\xC2\\x9B31m", "\xc2\x9b" "31m"},        // C1 CSI as UTF-8
        {"\x9b" "31m", "\\x9B31m", "\x9b" "31m"},                      // C1 CSI as one byte
        {"\xe0\x80\xaf", "\\xE0\\x80\\xAF", "\xe0\x80\xaf"},           // over-long form
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapedForDisplay(c.text, ShownBytes::PrintableUtf8), c.printableUtf8);
        EXPECT_EQ(EscapedForDisplay(c.text, ShownBytes::AllButControls), c.allButControls);
        EXPECT_EQ(TerminalSafe(c.text), c.printableUtf8);
    }
}

TEST(ShownText, LinesKeepTheirBreaksOnly) {
    EXPECT_EQ(TerminalSafeLines("one\x07\ntwo\r\n"), "one\\x07\ntwo\\x0D\n");
}

TEST(ShownText, HexDigitsOfEitherCase) {
    const std::string digits = "0123456789abcdefABCDEF";
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (std::size_t i = 0; i < digits.size(); ++i) EXPECT_EQ(HexDigit(digits[i]), values[i]) << digits[i];
    for (char c : std::string("gG/:@`x \0", 9)) EXPECT_EQ(HexDigit(c), -1) << int(c);
}

}  // namespace
}  // namespace tavrin
