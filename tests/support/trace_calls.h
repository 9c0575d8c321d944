// Traces and recordings read back in tests through the program's own reader
// (record/recording_format.h), never by searching their text for a field.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record/recording_format.h"

namespace tavrin {

// Every call of `text` (a trace or a recording); a failed test, and no
// calls, when the reader refuses it or finds a line cut short.
inline std::vector<rec::RecordedCall> ReadCalls(const std::string& text) {
    std::vector<rec::RecordedCall> calls;
    std::string error;
    std::size_t cutLine = 0;
    if (!rec::ReadRecording(text, &calls, &error, &cutLine)) {
        ADD_FAILURE() << "not a trace: " << error;
        return {};
    }
    EXPECT_EQ(cutLine, 0u) << "the trace ends with a line cut short";
    return calls;
}

inline std::vector<rec::RecordedCall> ReadCalls(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return ReadCalls(text);
}

// The control code of a request the reader accepted ("code" is CodeText's).
inline std::uint32_t RequestCode(const rec::RecordedCall& call) {
    return static_cast<std::uint32_t>(
        std::stoul(call.line.value("code", std::string("0")), nullptr, 16));
}

// How many requests of `calls` carry control code `code`.
inline std::size_t CountRequests(const std::vector<rec::RecordedCall>& calls, std::uint32_t code) {
    std::size_t count = 0;
    for (const rec::RecordedCall& call : calls)
        if (call.line.value("op", std::string()) == "ioctl" && RequestCode(call) == code) ++count;
    return count;
}

}  // namespace tavrin
