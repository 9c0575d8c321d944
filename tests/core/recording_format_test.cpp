// The recording format: the one builder of a request's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "app/flash_app.h"
#include "core/recorded_program.h"
#include "core/silent_outcomes.h"
#include "core/ui_fixture.h"
#include "emulator/emulator.h"
#include "platform/result_codes.h"
#include "record/recorder.h"
#include "record/recording_format.h"
#include "support/occurrences.h"
#include "support/program_resources.h"
#include "support/scripted_io.h"
#include "support/test_files.h"
#include "support/trace_calls.h"

namespace tavrin {
namespace {

// The one builder of a request's line, used by the recorder and the
// emulator's trace alike: "out" is what the program received, the reply cut
// to the area it gave, and nothing when the request failed; "area" the area
// as far as the call changed it, only where that passes "out". Every line it
// makes reads back.
TEST(RecordingFormat, ARequestsLineHoldsWhatTheProgramReceived) {
    const Bytes reply = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        const char* name;
        bool ok;
        std::uint32_t returned;
        std::uint32_t error;
        const std::uint8_t* output;
        std::uint32_t outputSize;
        std::uint32_t changed;
        std::size_t received;
        std::size_t area;  // 0: no "area"
    };
    const Case cases[] = {
        {"a whole reply", true, 8, 0, reply.data(), 8, 8, 8, 0},
        {"a short reply", true, 4, 0, reply.data(), 8, 4, 4, 0},
        {"more returned than the area holds", true, 12, 0, reply.data(), 8, 12, 8, 0},
        {"a failed request", false, 0, 31, reply.data(), 8, 0, 0, 0},
        {"no reply area", true, 0, 0, nullptr, 0, 0, 0, 0},
        {"words written past the count", true, 0, 0, reply.data(), 8, 8, 0, 8},
        {"a word written past a short count", true, 2, 0, reply.data(), 8, 6, 2, 6},
        {"words written by a request that failed", false, 0, 31, reply.data(), 8, 4, 0, 4},
        {"changed past the area", true, 4, 0, reply.data(), 8, 12, 4, 8},
        {"written as reported", true, 4, 0, reply.data(), 8, 3, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IoResult result;
        result.ok = c.ok;
        result.bytesReturned = c.returned;
        result.error = c.error;
        const std::uint8_t in[4] = {0xAA, 0xBB, 0xCC, 0xDD};
        const rec::Json line =
            rec::IoctlLine(rec::IoctlKey("\\\\.\\oxusb", 0x222058, in, 4, c.outputSize), result,
                           c.output, c.outputSize, c.changed);
        EXPECT_EQ(line.value("ok", !c.ok), c.ok);
        EXPECT_EQ(rec::Number(line, "error"), c.error);
        EXPECT_EQ(rec::Number(line, "returned"), c.returned);
        EXPECT_EQ(rec::HexField(line, "out"), Bytes(reply.begin(), reply.begin() + c.received));
        EXPECT_EQ(line.contains("area"), c.area != 0);
        EXPECT_EQ(rec::HexField(line, "area"), Bytes(reply.begin(), reply.begin() + c.area));
        EXPECT_EQ(rec::HexField(line, "in"), Bytes(in, in + 4));

        std::vector<rec::RecordedCall> calls;
        std::string error;
        EXPECT_TRUE(rec::ReadRecording(rec::LineText(line) + "\n", &calls, &error)) << error;
    }
}

}  // namespace
}  // namespace tavrin
