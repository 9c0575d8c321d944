// Text shown to a person on a terminal or in a message: the bytes that could
// steer a terminal written as \xNN, and the hex digits that write and read
// them. Small enough to live beside the seam, so that the terminal, the
// recording format, the emulator and the programs share one copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrin {

// The value of one hex digit (either case), or -1.
inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Which bytes pass as they are; every other byte is shown as \xNN.
enum class ShownBytes {
    // Printable ASCII and well-formed UTF-8 of printable characters: not the
    // control bytes, DEL, C1 controls, or bytes that are not well-formed
    // UTF-8. What the terminal prints.
    PrintableUtf8,
    // Every byte but the C0 control bytes and DEL, bytes of 0x80 and up
    // unchecked. What a recording's values look like in the replay's messages.
    AllButControls,
};

namespace shown_text_detail {

inline void AppendEscaped(std::string* out, unsigned char byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    *out += "\\x";
    *out += kDigits[byte >> 4];
    *out += kDigits[byte & 0xF];
}

// Length of the well-formed UTF-8 sequence at `at` that encodes a printable
// character (not a C1 control), or 0.
inline std::size_t PrintableUtf8Length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool c1Control = code >= 0x80 && code <= 0x9F;
    if (overlong || surrogate || c1Control || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace shown_text_detail

// `text` with every byte that `pass` does not let through shown as \xNN.
inline std::string EscapedForDisplay(const std::string& text, ShownBytes pass) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        if (byte >= 0x20 && byte < 0x7F)
            length = 1;
        else if (byte >= 0x80)
            length = pass == ShownBytes::AllButControls
                         ? 1
                         : shown_text_detail::PrintableUtf8Length(text, i);
        if (length > 0) {
            out.append(text, i, length);
            i += length;
        } else {
            shown_text_detail::AppendEscaped(&out, byte);
            ++i;
        }
    }
    return out;
}

// `text` with every byte that could steer the terminal (control bytes, DEL,
// bytes that are not well-formed UTF-8, C1 controls) shown as \xNN. The
// console prints nothing else, whatever the arguments, the scenario or the
// typed words hold; the log file keeps its bytes as they are.
inline std::string TerminalSafe(const std::string& text) {
    return EscapedForDisplay(text, ShownBytes::PrintableUtf8);
}

// A message of several lines made safe line by line: its own line breaks
// stay, everything else that could steer the terminal is shown as \xNN.
inline std::string TerminalSafeLines(const std::string& text) {
    std::string out;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find('\n', begin);
        out += TerminalSafe(text.substr(begin, end == std::string::npos ? end : end - begin));
        if (end == std::string::npos) return out;
        out += '\n';
        begin = end + 1;
    }
}

}  // namespace tavrin
