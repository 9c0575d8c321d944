// The SHA-256 digest the build records beside the carried image, and its
// text: 64 lowercase hex digits, as the build writes it into the executable
// and as the log shows it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/shown_text.h"

namespace tavrin {

using ImageDigest = std::array<std::uint8_t, 32>;

constexpr std::size_t kImageDigestTextLength = 64;

// Reads exactly 64 hex digits (either case) into `out`; false for anything
// else, `out` then unchanged.
inline bool ReadImageDigestText(const char* text, std::size_t length, ImageDigest* out) {
    if (text == nullptr || length != kImageDigestTextLength) return false;
    ImageDigest digest;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    *out = digest;
    return true;
}

// The digest's text with its terminating zero, in place: the run writes it
// on its failure path without an allocation that could throw.
using ImageDigestChars = std::array<char, kImageDigestTextLength + 1>;
inline ImageDigestChars ImageDigestCharsOf(const ImageDigest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    ImageDigestChars text{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    return text;
}

inline std::string ImageDigestText(const ImageDigest& digest) {
    return ImageDigestCharsOf(digest).data();
}

}  // namespace tavrin
