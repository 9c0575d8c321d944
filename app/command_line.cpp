/*
 * Turns the argument list into the run's option fields: each argument sets them by its first
 * letter, and the number after an i is read as hex. Nothing is reset between arguments, so a later
 * v or i replaces an earlier one.
 */
#include "app/command_line.h"

#include <cctype>

namespace tavrin {

void CMyCommandLineInfo::ParseParam(const char* lpszParam, bool /*isFlag*/, bool /*isLast*/) {
    log_.LogMessage("ParseParam - lpszParam [%s]\n", lpszParam);
    // Lowercase letters only; what follows the letter is ignored, so /silent
    // acts as /s and a plain files.txt switches the check off.
    switch (lpszParam[0]) {
        case 's':
            SilentMode = true;
            log_.LogMessage("ParseParam S - SilentMode [%d]\n", 1);
            break;
        case 'f':
            CheckMode = false;
            log_.LogMessage("ParseParam F - CheckMode [%d]\n", 0);
            break;
        case 'p':
            SilentMode = true;
            ProgressMode = true;
            log_.LogMessage("ParseParam P - SilentMode [%d] ProgressMode[%d]\n", 1, 1);
            break;
        case 'v':
            // A bare /v leaves an empty string here, not null.
            TextParameter = lpszParam + 1;
            break;
        case 'i':
            // The digits must follow the letter directly: /i1F gives 31, while a bare /i gives 0.
            HexParameter = ParseHex32(lpszParam + 1);
            break;
        default:
            break;
    }
}

void ParseCommandLine(const std::vector<std::string>& arguments, CMyCommandLineInfo& info) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const char* text = arguments[i].c_str();
        // An empty argument has '\0' here, so it counts as no flag and ParseParam ignores it.
        const bool isFlag = text[0] == '-' || text[0] == '/';
        info.ParseParam(isFlag ? text + 1 : text, isFlag, i + 1 == arguments.size());
    }
}

std::uint32_t ParseHex32(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[2])))
        text += 2;
    std::uint64_t value = 0;
    bool overflow = false;
    for (; std::isxdigit(static_cast<unsigned char>(*text)); ++text) {
        const int c = std::tolower(static_cast<unsigned char>(*text));
        value = value * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        // Clamping at every digit keeps the 64-bit value from wrapping, however long the input.
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    // Tested before the sign, so -1FFFFFFFF also saturates instead of being negated to 1.
    if (overflow) return 0xFFFFFFFFu;
    const auto result = static_cast<std::uint32_t>(value);
    // Unsigned negation wraps: -1 gives 0xFFFFFFFF.
    return negative ? 0u - result : result;
}

}  // namespace tavrin
