// Replaying a recorded run: a run recorded against the emulated Tavrin
// replays to the same exit code and log with no difference, a changed
// argument or carried image is named at the first call that differs, and a
// replay's waits and clock.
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

// different things, the times aside; 0 when they agree.
std::size_t FirstDifferingCall(const std::string& a, const std::string& b) {
    std::vector<rec::RecordedCall> first;
    std::vector<rec::RecordedCall> second;
    std::string error;
    EXPECT_TRUE(rec::ReadRecording(a, &first, &error)) << error;
    EXPECT_TRUE(rec::ReadRecording(b, &second, &error)) << error;
    for (std::size_t i = 0; i < std::min(first.size(), second.size()); ++i) {
        std::string why;
        if (!rec::SameKey(first[i].line, second[i].line, &why)) return i + 1;
    }
    return first.size() == second.size() ? 0 : std::min(first.size(), second.size()) + 1;
}

// --- record, then replay --------------------------------------------------------------

// The round trips are the replay's rows of tests/silent_outcomes.tsv.
class RecordReplayTest : public ::testing::TestWithParam<SilentRun> {};

TEST_P(RecordReplayTest, ReplayGivesTheSameExitCodeAndLogWithNoDifference) {
    const SilentRow& row = GetParam().row;
    const std::string recording = FreshTestPath("record_", "run.jsonl");

    const RunResult recorded = RunProgram(GetParam().scenario, {row.mode}, RecordingTo(recording));
    ASSERT_EQ(recorded.exitCode, row.exitCode);
    EXPECT_EQ(recorded.log.find("Recording - "), std::string::npos) << "recorded without trouble";

    const RunResult replayed = RunProgram("replay=" + recording, {row.mode});
    ASSERT_TRUE(replayed.replayed);
    EXPECT_TRUE(replayed.replayClean) << replayed.replayMessage;
    EXPECT_EQ(replayed.exitCode, row.exitCode);
    // the worker's lines and the main thread's interleave as the threads run
    EXPECT_EQ(SortedLines(replayed.log), SortedLines(recorded.log));
}

INSTANTIATE_TEST_SUITE_P(Recorded, RecordReplayTest,
                         ::testing::ValuesIn(SilentRunsFor(SilentRunner::Replay)),
                         [](const auto& info) { return info.param.name; });

TEST(RecordReplay, ForcingAnUpgradeOfTheSameVersionIsNamedAtTheFirstDifferingCall) {
    const std::string plain = FreshTestPath("record_", "plain.jsonl");
    const std::string forced = FreshTestPath("record_", "forced.jsonl");
    ASSERT_EQ(RunProgram("firmware=01001B59", {"/s"}, RecordingTo(plain)).exitCode,
              ResultSameVersion);
    ASSERT_EQ(RunProgram("firmware=01001B59", {"/s", "/f"}, RecordingTo(forced)).exitCode,
              ResultSuccess);
    const std::size_t expected = FirstDifferingCall(ReadFile(plain), ReadFile(forced));
    ASSERT_GT(expected, 0u);

    const RunResult replayed = RunProgram("replay=" + plain, {"/s", "/f"});
    EXPECT_FALSE(replayed.replayClean);
    EXPECT_NE(replayed.replayMessage.find("call " + std::to_string(expected) + " "),
              std::string::npos)
        << replayed.replayMessage;
    // the forced run goes on to the media-player check where the plain one closed the device
    EXPECT_NE(replayed.replayMessage.find("recorded: close"), std::string::npos)
        << replayed.replayMessage;
    EXPECT_NE(replayed.replayMessage.find("asked:    processes"), std::string::npos)
        << replayed.replayMessage;
}

TEST(RecordReplay, ADifferentCarriedImageIsNamedAtTheChunkAndByteThatDiffer) {
    const std::unique_ptr<Resources> resources = MakeProgramResources();
    const ImageResource carried = resources->FindImage();
    ASSERT_EQ(carried.status, ImageResource::Status::Loaded);
    std::vector<std::uint8_t> changed(carried.bytes, carried.bytes + carried.size);
    constexpr std::size_t kChangedByte = 70001;
    changed[kChangedByte] ^= 0x5A;

    const std::string original = FreshTestPath("record_", "original.jsonl");
    const std::string other = FreshTestPath("record_", "other.jsonl");
    ASSERT_EQ(
        RunProgram("firmware=01001B58;fail=data@1200", {"/s"}, RecordingTo(original)).exitCode,
        ResultWriteFailed);
    RunOptions record = RecordingTo(other);
    record.image = changed;
    ASSERT_EQ(RunProgram("firmware=01001B58;fail=data@1200", {"/s"}, record).exitCode,
              ResultWriteFailed);

    // where the two runs part, told from the recordings themselves
    const std::string originalText = ReadFile(original);
    const std::size_t expected = FirstDifferingCall(originalText, ReadFile(other));
    ASSERT_GT(expected, 0u);
    std::vector<rec::RecordedCall> calls;
    std::string error;
    ASSERT_TRUE(rec::ReadRecording(originalText, &calls, &error)) << error;
    const rec::Bytes chunk = rec::HexField(calls[expected - 1].line, "in");
    const std::size_t header = chunk.size() - 64;  // the request ahead of a 64-byte chunk
    const std::size_t offset = header + kChangedByte % 64;

    RunOptions replayOptions;
    replayOptions.image = changed;
    const RunResult replayed = RunProgram("replay=" + original, {"/s"}, replayOptions);
    EXPECT_FALSE(replayed.replayClean);
    const std::string& message = replayed.replayMessage;
    EXPECT_NE(message.find("call " + std::to_string(expected) + " "), std::string::npos) << message;
    EXPECT_NE(message.find("\"in\" first differs at byte " + std::to_string(offset) + " "),
              std::string::npos)
        << message;
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, "[%02x]", carried.bytes[kChangedByte]);
    EXPECT_NE(message.find(bytes), std::string::npos) << message;
    std::snprintf(bytes, sizeof bytes, "[%02x]", changed[kChangedByte]);
    EXPECT_NE(message.find(bytes), std::string::npos) << message;
}

TEST(RecordReplay, RecordedCallsLeftOverAreReported) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    ASSERT_EQ(RunProgram("firmware=01001B59", {"/s"}, RecordingTo(recording)).exitCode,
              ResultSameVersion);
    // the same run, with a second session's calls appended to the recording
    const std::string text = ReadFile(recording);
    WriteFile(recording, text + text);
    const std::size_t calls = Lines(text).size();

    const RunResult replayed = RunProgram("replay=" + recording, {"/s"});
    EXPECT_EQ(replayed.exitCode, ResultSameVersion);
    EXPECT_FALSE(replayed.replayClean);
    EXPECT_NE(replayed.replayMessage.find(std::to_string(calls) + " of " +
                                          std::to_string(2 * calls) + " recorded calls left over"),
              std::string::npos)
        << replayed.replayMessage;
    EXPECT_NE(replayed.replayMessage.find("call " + std::to_string(calls + 1) + " "),
              std::string::npos)
        << replayed.replayMessage;
}

TEST(RecordReplay, ACallAfterTheEndOfTheRecordingIsADifference) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    ASSERT_EQ(RunProgram("firmware=01001B59", {"/s"}, RecordingTo(recording)).exitCode,
              ResultSameVersion);
    const std::vector<std::string> lines = Lines(ReadFile(recording));
    std::string shorter;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) shorter += lines[i] + "\n";
    WriteFile(recording, shorter);

    const RunResult replayed = RunProgram("replay=" + recording, {"/s"});
    EXPECT_FALSE(replayed.replayClean);
    EXPECT_NE(replayed.replayMessage.find("call " + std::to_string(lines.size()) +
                                          " was asked, but the recording ends after " +
                                          std::to_string(lines.size() - 1) + " calls"),
              std::string::npos)
        << replayed.replayMessage;
}

// A filter that reports fewer bytes than it wrote (SetReturnsZero round
// trips): the words the program read are in the recording, and a word
// changed there is answered as changed. The third chunk's status made 7
// fails it, and the run's abort is named where the fourth chunk was recorded.
TEST(RecordReplay, AWordAFilterWroteBeyondItsCountIsHandedBackAsRecorded) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    ASSERT_EQ(RunProgram("transport=avstream;firmware=01001B58;set_returned=0", {"/s"},
                         RecordingTo(recording))
                  .exitCode,
              ResultSuccess);
    const std::vector<std::string> lines = Lines(ReadFile(recording));
    const std::vector<rec::RecordedCall> calls = ReadCalls(ReadFile(recording));
    ASSERT_EQ(calls.size(), lines.size());
    std::size_t chunks = 0;
    std::size_t third = 0;
    for (std::size_t i = 0; i < calls.size() && third == 0; ++i) {
        const rec::Json& call = calls[i].line;
        if (call.value("op", std::string()) != "ioctl" || rec::Number(call, "out_size") != 4)
            continue;
        ASSERT_EQ(call.value("area", std::string()), "00000000") << lines[i];
        if (++chunks == 3) third = i;
    }
    ASSERT_NE(third, 0u);
    std::string changed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (i == third)
            line.replace(line.find("\"area\":\"00000000\""), 17, "\"area\":\"07000000\"");
        changed += line + "\n";
    }
    WriteFile(recording, changed);

    const RunResult replayed = RunProgram("replay=" + recording, {"/s"});
    EXPECT_EQ(replayed.exitCode, ResultWriteFailed);
    EXPECT_FALSE(replayed.replayClean);
    EXPECT_NE(replayed.replayMessage.find("call " + std::to_string(third + 2) + " "),
              std::string::npos)
        << replayed.replayMessage;
    EXPECT_NE(replayed.log.find(" size status[7]"), std::string::npos) << replayed.log;
}

// The recordings kept beside the tests: this program must go on asking
// exactly what they hold.
struct Fixture {
    const char* file;
    const char* mode;
    std::int32_t exitCode;
};

TEST(RecordReplay, TheKeptRecordingsReplayWithNoDifference) {
    const Fixture fixtures[] = {
        {"same_version_avstream.jsonl", "/s", ResultSameVersion},
        {"failed_chunk_legacy.jsonl", "/s", ResultWriteFailed},
        // made by TavrinUpgradeEmu.exe under wine: the Windows build and
        // this one send the same bytes in the same order
        {"windows_failed_chunk_avstream.jsonl", "/s", ResultWriteFailed},
        // made by TavrinUpgradeRecorder.exe, the product's own device code,
        // against the test driver under wine (tools/product-cases)
        {"windows_driver_failed_chunk_legacy.jsonl", "/s", ResultWriteFailed},
    };
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.file);
        const RunResult replayed = RunProgram(
            std::string("replay=") + TAVRIN_RECORDINGS_DIR + "/" + fixture.file, {fixture.mode});
        ASSERT_TRUE(replayed.replayed);
        EXPECT_TRUE(replayed.replayClean) << replayed.replayMessage;
        EXPECT_EQ(replayed.exitCode, fixture.exitCode);
    }
}

// A recording cut short replays up to its cut: the calls the run makes
// beyond it are a difference, named with the cut.
TEST(RecordReplay, ACutRecordingEndsAtItsLastWholeLine) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    ASSERT_EQ(RunProgram("firmware=01001B59", {"/s"}, RecordingTo(recording)).exitCode,
              ResultSameVersion);
    const std::string text = ReadFile(recording);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GT(lines.size(), 3u);
    // the last line half written, as a full disk leaves it
    WriteFile(recording, text.substr(0, text.size() - lines.back().size() / 2 - 1));

    VirtualClock unused;
    std::string error;
    auto emulator = Emulator::FromText("replay=" + recording, unused, &error);
    ASSERT_NE(emulator, nullptr) << error;
    EXPECT_NE(emulator->replay()->CutNote().find("line " + std::to_string(lines.size()) +
                                                 " of the recording is cut short"),
              std::string::npos)
        << emulator->replay()->CutNote();

    const RunResult replayed = RunProgram("replay=" + recording, {"/s"});
    EXPECT_FALSE(replayed.replayClean);
    EXPECT_NE(replayed.replayMessage.find(
                  "call " + std::to_string(lines.size()) +
                  " was asked, but the recording ends after " + std::to_string(lines.size() - 1) +
                  " calls (cut short at line " + std::to_string(lines.size()) + ")"),
              std::string::npos)
        << replayed.replayMessage;
}

// Waits are calls like the others: a recording without its waits, or with
// waits the run does not make, differs, whatever their length, and so does
// one whose wait was made shorter in place.
TEST(RecordReplay, EveryWaitIsCompared) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    // not ready twice (1,000 ms each), then the driver's reload (5,000 ms and 1,000 ms probes)
    ASSERT_EQ(RunProgram("firmware=01001B58;not_ready=2", {"/s"}, RecordingTo(recording)).exitCode,
              ResultSuccess);
    const std::string text = ReadFile(recording);
    const std::vector<std::string> lines = Lines(text);
    const std::vector<rec::RecordedCall> calls = ReadCalls(text);
    ASSERT_EQ(calls.size(), lines.size());
    // Whether the call on line `index` is a wait, of `ms` when that is not 0.
    const auto isWait = [&](std::size_t index, std::uint32_t ms = 0) {
        const rec::Json& call = calls[index].line;
        return call.value("op", std::string()) == "sleep" &&
               (ms == 0 || rec::Number(call, "ms") == ms);
    };
    std::size_t secondWaits = 0;
    std::size_t reloadWaits = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        secondWaits += isWait(i, 1000) ? 1 : 0;
        reloadWaits += isWait(i, 5000) ? 1 : 0;
    }
    ASSERT_GE(secondWaits, 2u);
    ASSERT_EQ(reloadWaits, 1u);

    const std::string poll = R"({"op":"sleep","ms":2000,"us":5})";  // the length no run waits
    const std::string minute = R"({"op":"sleep","ms":60000,"us":5})";
    struct Case {
        const char* name;
        std::function<std::string(const std::string& line, std::size_t index)> change;
        bool clean;
        const char* names = "sleep";  // what the difference names
    };
    const Case cases[] = {
        {"as recorded", [](const std::string& line, std::size_t) { return line + "\n"; }, true},
        {"the reload's wait shortened to 4,000 ms",
         [&](std::string line, std::size_t index) {
             if (isWait(index, 5000)) line.replace(line.find("\"ms\":5000"), 9, "\"ms\":4000");
             return line + "\n";
         },
         false, "\"ms\": recorded 4000, asked 5000"},
        {"every wait removed",
         [&](const std::string& line, std::size_t index) {
             return isWait(index) ? std::string() : line + "\n";
         },
         false},
        {"the reload's wait removed",
         [&](const std::string& line, std::size_t index) {
             return isWait(index, 5000) ? std::string() : line + "\n";
         },
         false},
        {"a hundred minutes inserted",
         [&](const std::string& line, std::size_t index) {
             std::string out = line + "\n";
             if (index == 10)
                 for (int i = 0; i < 100; ++i) out += minute + "\n";
             return out;
         },
         false},
        {"two-second waits added",
         [&](const std::string& line, std::size_t index) {
             return (index % 7 == 3 ? poll + "\n" + poll + "\n" : std::string()) + line + "\n";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string changed;
        for (std::size_t i = 0; i < lines.size(); ++i) changed += c.change(lines[i], i);
        WriteFile(recording, changed);
        const RunResult replayed = RunProgram("replay=" + recording, {"/s"});
        EXPECT_EQ(replayed.replayClean, c.clean) << replayed.replayMessage;
        if (!c.clean) {
            EXPECT_NE(replayed.replayMessage.find(c.names), std::string::npos)
                << replayed.replayMessage;
        }
    }
}

// A two-second wait has no rule of its own: one the run makes that the
// recording lacks differs, and so does one the recording has that the run
// does not make.
TEST(RecordReplay, TwoSecondWaitsAreMatchedLikeAnyOther) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    WriteFile(recording,
              "{\"op\":\"sleep\",\"ms\":2000,\"us\":1}\n"
              "{\"op\":\"open\",\"path\":\"x\",\"ok\":false,\"us\":1}\n"
              "{\"op\":\"sleep\",\"ms\":2000,\"us\":1}\n");
    struct Case {
        const char* name;
        std::vector<std::uint32_t> sleepsBeforeOpen;
        bool sleepAfterOpen;
        bool clean;
    };
    const Case cases[] = {
        {"as recorded", {2000}, true, true},
        {"one more", {2000, 2000}, true, false},
        {"the first left out", {}, true, false},
        {"the last left out", {2000}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock unused;
        std::string error;
        auto emulator = Emulator::FromText("replay=" + recording, unused, &error);
        ASSERT_NE(emulator, nullptr) << error;
        for (std::uint32_t ms : c.sleepsBeforeOpen) emulator->clock().Sleep(ms);
        emulator->io().Open("x");
        if (c.sleepAfterOpen) emulator->clock().Sleep(2000);
        std::string message;
        EXPECT_EQ(emulator->replay()->Finish(&message), c.clean) << message;
        if (!c.clean) {
            EXPECT_NE(message.find("sleep"), std::string::npos) << message;
        }
    }
}

// Texts from the recording or the run are shown cut and escaped, so the
// message keeps its own lines and its length.
TEST(RecordReplay, ADifferenceShowsTheRecordedTextsEscapedAndShort) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    WriteFile(recording, R"({"op":"open","path":"line\nbreak)" + std::string(5000, 'p') +
                             R"(","ok":false,"us":1})" + "\n");
    VirtualClock unused;
    std::string error;
    auto emulator = Emulator::FromText("replay=" + recording, unused, &error);
    ASSERT_NE(emulator, nullptr) << error;
    EXPECT_EQ(emulator->io().Open("\\\\.\\oxusb"), kInvalidHandle);
    std::string message;
    ASSERT_FALSE(emulator->replay()->Finish(&message));
    EXPECT_EQ(Occurrences(message, "\n"), 2u) << message;  // recorded and asked, one line each
    EXPECT_NE(message.find("line\\x0Abreakppp"), std::string::npos) << message;
    EXPECT_LT(message.size(), 600u) << message;
}

TEST(RecordingReplay, ClockRealTakesTheRecordedTimes) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    WriteFile(recording,
              "{\"op\":\"sleep\",\"ms\":5000,\"us\":30000}\n"
              "{\"op\":\"open\",\"path\":\"x\",\"ok\":false,\"us\":20000}\n");
    VirtualClock unused;
    std::string error;
    for (const bool real : {false, true}) {
        auto emulator =
            Emulator::FromText("replay=" + recording + (real ? ";clock=real" : ""), unused, &error);
        ASSERT_NE(emulator, nullptr) << error;
        const auto start = std::chrono::steady_clock::now();
        emulator->clock().Sleep(5000);
        EXPECT_EQ(emulator->io().Open("x"), kInvalidHandle);
        const auto took = std::chrono::steady_clock::now() - start;
        std::string message;
        EXPECT_TRUE(emulator->replay()->Finish(&message)) << message;
        if (real) {
            EXPECT_GE(took, std::chrono::milliseconds(50)) << "the recorded 30 + 20 ms";
            EXPECT_TRUE(unused.Sleeps().empty());
        } else {
            EXPECT_EQ(emulator->ownVirtualClock()->Sleeps(), std::vector<std::uint32_t>{5000});
        }
    }
}

}  // namespace
}  // namespace tavrin
