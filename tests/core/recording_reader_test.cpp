// Reading a recording: what is no recording, or a malformed, cut or
// oversized one, is refused naming the line and the fault, before the run.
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

namespace fs = std::filesystem;

// What is no recording is refused before the run starts (status 64).
TEST(RecordingReader, AFileWithoutCallsOrNotAFileIsRefusedBeforeTheRun) {
    // A folder exists as a path but is no regular file, so it gets its own message. The other
    // three paths are regular files that come down to zero calls in different ways.
    const std::string folder = FreshTestPath("record_", "folder");
    fs::create_directories(folder);
    const std::string empty = FreshTestPath("record_", "empty.jsonl");
    WriteFile(empty, "");
    const std::string blank = FreshTestPath("record_", "blank.jsonl");
    // Lines of nothing but spaces, tabs and line ends are passed over. If they counted as
    // malformed, the message would name a line instead of saying that the file holds no calls.
    WriteFile(blank, "\n  \r\n\t\n");
    const std::string cutOnly = FreshTestPath("record_", "cut.jsonl");
    // With no line end after it, this text counts as a last line cut short, which the reader drops
    // without an error. No call is left, so the file is refused as empty and not as malformed.
    WriteFile(cutOnly, "{\"op\":\"sle");
    struct Case {
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {folder, "is not a regular file"},
        {empty, "holds no calls"},
        {blank, "holds no calls"},
        {cutOnly, "holds no calls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        VirtualClock clock;
        std::string error;
        EXPECT_EQ(Emulator::FromText("replay=" + c.path, clock, &error), nullptr);
        // rfind with a start of 0 can match nowhere but at the front, so a result of 0 means that
        // the message begins with this prefix.
        EXPECT_EQ(error.rfind("TAVRIN_EMU: key 'replay': ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A fault anywhere refuses the whole text: the reader returns false, hands back no calls and
// begins its message with the number of the faulty line.
TEST(RecordingReader, NamesTheLineAndTheFaultOfAMalformedRecording) {
    const std::string good = R"({"op":"sleep","ms":5000,"us":3})";
    struct Case {
        std::string text;
        std::size_t line;
        const char* says;
    };
    const Case cases[] = {
        {good + "\n{\"op\":\"sleep\",\"ms\":\n", 2, "not a JSON object"},
        {"[1,2]", 1, "not a JSON object"},
        {"{\"ms\":1}", 1, "no \"op\""},
        {"{\"op\":\"format_disk\"}", 1, "unknown op \"format_disk\""},
        {"{\"op\":\"open\",\"path\":\"x\"}", 1, "lacks \"ok\""},
        {"{\"op\":\"open\",\"path\":7,\"ok\":true}", 1, "\"path\" is not a string"},
        {"{\"op\":\"sleep\",\"ms\":-1}", 1, "\"ms\" is not a number"},
        {"{\"op\":\"sleep\",\"ms\":4294967296}", 1, "\"ms\" is not a number"},
        {"{\"op\":\"sleep\",\"ms\":1,\"us\":\"x\"}", 1, "\"us\""},
        {good + "\n\n" +
             R"({"op":"ioctl","path":"","code":"222050","in":"","out_size":4,"ok":true,"error":0,"returned":0,"out":""})",
         3, "\"code\" is not a control code"},
        {R"({"op":"ioctl","path":"","code":"0x222050","in":"0","out_size":4,"ok":true,"error":0,"returned":0,"out":""})",
         1, "\"in\" is not a string of hex byte pairs"},
        {R"({"op":"ioctl","path":"","code":"0x222050","in":"","out_size":2,"ok":true,"error":0,"returned":4,"out":"00000000"})",
         1, "more bytes than \"out_size\""},
        {R"({"op":"ioctl","path":"","code":"0x222050","in":"","out_size":4,"ok":false,"error":31,"returned":0,"out":"00"})",
         1, "a failed request has reply bytes"},
        {R"({"op":"hardware_ids","walk":1,"dev_inst":2,"size":1,"ids":"4142"})", 1,
         "more bytes than \"size\""},
        {R"({"op":"interface","set":1,"index":0,"step":"maybe","path":""})", 1, "\"step\""},
        {R"({"op":"ioctl","path":"","code":"0x2F0003","in":"","out_size":4,"ok":true,"error":0,"returned":0,"out":"","area":"0000000000"})",
         1, "\"area\" holds more bytes than \"out_size\""},
        {R"({"op":"ioctl","path":"","code":"0x2F0003","in":"","out_size":4,"ok":true,"error":0,"returned":2,"out":"0100","area":"00000000"})",
         1, "\"area\" does not begin with the bytes of \"out\""},
        {R"({"op":"ioctl","path":"","code":"0x2F0003","in":"","out_size":4,"ok":true,"error":0,"returned":2,"out":"0100","area":"01"})",
         1, "\"area\" does not begin with the bytes of \"out\""},
        {R"({"op":"ioctl","path":"","code":"0x2F0003","in":"","out_size":4,"ok":true,"error":0,"returned":0,"out":"","area":"0g"})",
         1, "\"area\" is not a string of hex byte pairs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<rec::RecordedCall> calls;
        std::string error;
        EXPECT_FALSE(rec::ReadRecording(c.text, &calls, &error));
        // Holds for the cases with a good first line as well: a call read before the fault is not
        // handed out, so a caller can't replay half a recording by mistake.
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A writer killed, or out of disk, in the middle of a line leaves the
// recording's whole lines before it: they read as the calls they hold, and the
// cut line is named.
TEST(RecordingReader, ARecordingCutAnywhereReadsAsItsWholeLines) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    ASSERT_EQ(RunProgram("firmware=01001B59", {"/s"}, RecordingTo(recording)).exitCode,
              ResultSameVersion);
    const std::string text = ReadFile(recording);
    // The calls of the uncut text are the reference: every shorter reading must give the same
    // calls from the start.
    std::vector<rec::RecordedCall> whole;
    std::string error;
    ASSERT_TRUE(rec::ReadRecording(text, &whole, &error)) << error;
    // The cut is the number of bytes kept, from none up to all but the last. Each prefix is read
    // from its start again, so the work grows with the square of the recording's length.
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<rec::RecordedCall> calls;
        // Starts at a value other than 0, so the check for 0 below passes only if the reader sets
        // it when nothing is cut.
        std::size_t cutLine = 99;
        const std::string part = text.substr(0, cut);
        const std::size_t wholeLines =
            static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
        // A cut is no failure for ReadRecording, and neither is the empty text at cut 0. Refusing
        // a recording without calls is left to Emulator::FromText, as the first test shows.
        ASSERT_TRUE(rec::ReadRecording(part, &calls, &error, &cutLine)) << error;
        // a line that lacks only its line end is whole
        const bool lineDone = text[cut] == '\n' || cut == 0 || text[cut - 1] == '\n';
        ASSERT_EQ(calls.size(), wholeLines + (lineDone && text[cut] == '\n' ? 1 : 0));
        for (std::size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i].line, whole[i].line);
        EXPECT_EQ(cutLine, lineDone ? 0u : wholeLines + 1);
    }
}

// Only the last line can be cut short, and only by leaving off its end: a
// broken line with its line end, or one followed by more, is no recording.
TEST(RecordingReader, ABrokenLineBeforeTheEndIsNoCut) {
    const std::string good = R"({"op":"sleep","ms":1000,"us":3})";
    // The third text has no line end, yet it is no cut: its last line is complete JSON that lacks
    // "ms", so it is refused like any other malformed line.
    for (const std::string& text : {good + "\n{\"op\":\"sle\n", good + "\n{\"op\":\"sle\n" + good,
                                    good + "\n{\"op\":\"sleep\"}"}) {
        SCOPED_TRACE(text);
        std::vector<rec::RecordedCall> calls;
        std::string error;
        EXPECT_FALSE(rec::ReadRecording(text, &calls, &error));
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

// Lines built to crash or swamp the reader are refused before it parses them,
// and the message stays short whatever the line holds.
TEST(RecordingReader, RefusesDeepOrLongLinesBeforeParsingThem) {
    // The object around the arrays is a level too, so nested(depth) is depth + 1 levels deep. With
    // the limit at 4, nested(4) has five and is refused, while nested(3) has four and is read.
    const auto nested = [](std::size_t depth) {
        return "{\"x\":" + std::string(depth, '[') + std::string(depth, ']') +
               ",\"op\":\"sleep\",\"ms\":1}";
    };
    const auto sized = [](std::size_t bytes) {  // a wait padded to `bytes`, line end left out
        const std::string head = R"({"op":"sleep","ms":1,"x":")";
        // The 2 taken off is the closing quote and brace. The head is 26 bytes, so sized(100) pads
        // with 72 letters: 26 + 72 + 2 = 100. A size under 28 would wrap the unsigned subtraction.
        return head + std::string(bytes - head.size() - 2, 'a') + "\"}";
    };
    struct Case {
        std::string text;
        const char* says;
    };
    // The escaped quote is the trap: a scan that took it for the end of the string would count the
    // four brackets after it, five levels with the object, and refuse a good line.
    const std::string quotedBrackets = R"({"op":"sleep","ms":1,"x":"[[[[[[[[\"[[[["})";
    // The last case is well within the length limit and parses. It is there for the message, which
    // has to quote the unknown op without repeating all 100,000 letters.
    const Case cases[] = {
        {nested(100000), "nests deeper than 4 levels"},  // overflowed the stack
        {nested(rec::kMaxRecordingNesting), "nests deeper than 4 levels"},
        {R"({"op":"open","path":")" + std::string(rec::kMaxRecordingLineBytes, 'a') +
             R"(","ok":true})",
         "longer than 1048576 bytes"},
        {sized(rec::kMaxRecordingLineBytes + 1), "longer than 1048576 bytes"},
        {"{\"op\":\"" + std::string(100000, 'z') + "\"}", "unknown op \"zzz"},
    };
    for (const Case& c : cases) {
        std::vector<rec::RecordedCall> calls;
        std::string error;
        EXPECT_FALSE(rec::ReadRecording(c.text + "\n", &calls, &error));
        // The message is cut here as well, so that a failing check doesn't print a line of a
        // megabyte.
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error.substr(0, 200);
        EXPECT_NE(error.find(c.says), std::string::npos) << error.substr(0, 200);
        EXPECT_LT(error.size(), 200u);
    }
    // within the limits, a line of exactly the longest length too, and brackets
    // inside a string do not count
    std::vector<rec::RecordedCall> calls;
    std::string error;
    // The longest line comes last and without a line end, so it must also pass as a whole line and
    // not as a cut one. All three lines carry an extra "x", which the reader lets through.
    EXPECT_TRUE(rec::ReadRecording(nested(rec::kMaxRecordingNesting - 1) + "\n" + quotedBrackets +
                                       "\n" + sized(rec::kMaxRecordingLineBytes),
                                   &calls, &error))
        << error.substr(0, 200);
    EXPECT_EQ(calls.size(), 3u);
}

// A recorded reply holds exactly the bytes the request returned, as far as
// the reply area reached: a replay hands back only bytes a device gave.
TEST(RecordingReader, AReplyHoldsExactlyTheBytesReturned) {
    // The numbers are passed as text and go into the line as they stand, so a case can hold a
    // count that no real request would give.
    const auto ioctl = [](const char* outSize, const char* ok, const char* returned,
                          const char* out) {
        return std::string(R"({"op":"ioctl","path":"","code":"0x00222050","in":"","out_size":)") +
               outSize + R"(,"ok":)" + ok + R"(,"error":0,"returned":)" + returned + R"(,"out":")" +
               out + "\"}";
    };
    struct Case {
        std::string line;
        bool read;
    };
    // A request that succeeded must hold the smaller of "returned" and "out_size" in bytes, and a
    // failed one none, whatever its count says. With "out_size" 8 and "returned" 4294967295 that
    // is 8 bytes, so the 4 given are refused; with "out_size" 4 the same 4 bytes are right.
    const Case cases[] = {
        {ioctl("8", "true", "4", "00112233"), true},
        {ioctl("4", "true", "4294967295", "00112233"), true},  // more than the area: the area
        {ioctl("8", "true", "0", ""), true},
        {ioctl("8", "false", "38", ""), true},  // a failed request returns no bytes
        {ioctl("8", "true", "4294967295", "00112233"), false},
        {ioctl("64", "true", "38", ""), false},
        {ioctl("8", "true", "2", "00112233"), false},
        {ioctl("8", "true", "8", "00112233"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<rec::RecordedCall> calls;
        std::string error;
        EXPECT_EQ(rec::ReadRecording(c.line, &calls, &error), c.read) << error;
        if (!c.read) {
            EXPECT_NE(error.find("\"out\" holds "), std::string::npos) << error;
        }
    }
}

// A call's recorded time is at most an hour: an edited line can neither hold
// a replay in real time for days nor wrap (2^63 microseconds and more).
TEST(RecordingReader, ARecordedTimeLongerThanAnyCallIsRefusedNamingTheLine) {
    const std::string first = R"({"op":"sleep","ms":5000,"us":3})";
    const auto open = [](const std::string& us) {
        return R"({"op":"open","path":"x","ok":false,"us":)" + us + "}";
    };
    struct Case {
        const char* us;
        bool refused;
    };
    // An hour is 3,600 s, or 3600000000 microseconds: that value is still read and one more is
    // refused. The last three are 2^63 - 1, 2^63 and 2^64 - 1, around the points where a signed
    // and an unsigned 64-bit count end.
    const Case cases[] = {
        {"3600000000", false},         {"3600000001", true},
        {"1000000000000", true},       {"9223372036854775807", true},
        {"9223372036854775808", true}, {"18446744073709551615", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.us);
        const std::string text = first + "\n" + open(c.us) + "\n";
        std::vector<rec::RecordedCall> calls;
        std::string error;
        EXPECT_EQ(rec::ReadRecording(text, &calls, &error), !c.refused) << error;
        if (!c.refused) continue;
        EXPECT_EQ(error.rfind("line 2: \"us\" is longer than any call takes", 0), 0u) << error;

        // The same text is now given to a replay in real time, where the recorded times are waited
        // out. The refusal has to come from FromText, before any wait begins.
        const std::string recording = FreshTestPath("record_", "edited.jsonl");
        WriteFile(recording, text);
        VirtualClock clock;
        EXPECT_EQ(Emulator::FromText("replay=" + recording + ";clock=real", clock, &error),
                  nullptr);
        EXPECT_NE(error.find("is not a recording: line 2: \"us\""), std::string::npos) << error;
    }
}

// Two ways to have nothing to replay: a file whose one line breaks off inside "true", and a path
// where this test writes no file. Both messages must give the key and the path, so the user can
// tell which setting to correct.
TEST(RecordingReader, AReplayOfABadFileIsRefusedBeforeTheRunNamingTheKey) {
    const std::string bad = FreshTestPath("record_", "bad.jsonl");
    WriteFile(bad, "{\"op\":\"open\",\"path\":\"x\",\"ok\":tru");
    const std::string missing = FreshTestPath("record_", "missing.jsonl");
    for (const std::string& path : {bad, missing}) {
        VirtualClock clock;
        std::string error;
        EXPECT_EQ(Emulator::FromText("replay=" + path, clock, &error), nullptr);
        EXPECT_EQ(error.rfind("TAVRIN_EMU: key 'replay': ", 0), 0u) << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

// This is about the scenario text alone: nothing is replayed, and the test makes no file at the
// path it names.
TEST(RecordingReader, ReplayMixesWithTheClockAndLockAlone) {
    Scenario scenario;
    std::string error;
    EXPECT_TRUE(ParseScenario("replay=/tmp/r.jsonl;clock=real;lock=tavrin-mix", &scenario, &error))
        << error;
    EXPECT_EQ(scenario.replayPath, "/tmp/r.jsonl");
    EXPECT_EQ(scenario.clock, ClockMode::Real);
    EXPECT_EQ(scenario.lock, "tavrin-mix");
    Scenario again;
    // What FormatScenario writes must parse back to an equal scenario, so a new key that may go
    // with a replay has to be handled in both directions.
    EXPECT_TRUE(ParseScenario(FormatScenario(scenario), &again, &error)) << error;
    EXPECT_EQ(again, scenario);
    // Each of these keys sets up or observes an emulated device, which a recording replaces. They
    // stand ahead of "replay" here, so the clash must be found even when the other key was read
    // first.
    for (const char* other : {"firmware=01001B58", "trace=/tmp/t", "state=/tmp/s", "fail=data@3"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(ParseScenario(std::string(other) + ";replay=/tmp/r.jsonl", &scenario, &error));
        EXPECT_NE(error.find("key 'replay' does not mix with key '"), std::string::npos) << error;
        EXPECT_NE(error.find("(the recording is the device; only clock and lock may go with it)"),
                  std::string::npos)
            << error;
    }
}

}  // namespace
}  // namespace tavrin
