// Recording a run at the seam and replaying it: a run recorded against the
// emulated Tavrin replays to the same exit code and log with no difference,
// and a changed argument or carried image is named at the first call that
// differs. Also the recording reader's answer to malformed input, and the
// privacy and failure rules of the recorder.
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
#include "app/result_codes.h"
#include "core/silent_outcomes.h"
#include "core/ui_fixture.h"
#include "emulator/emulator.h"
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




// Splits at each line feed and drops it; a carriage return before it stays. Text that ends in a
// line feed gives no extra empty line, and a last line without one still counts, so "a\nb\n" and
// "a\nb" both give two lines. The tests use this count as the number of calls in a recording,
// which holds one call to a line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Lets two logs be compared whatever order their lines came in. Duplicates are kept, so a line
// logged twice in one run must also be logged twice in the other.
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The log without its time stamps.
std::string Unstamped(const std::string& log) {
    // Static, so the pattern is compiled once for the many runs. The space after the bracket
    // belongs to the match: "[01/02/2026 10:20:30:456] text" becomes "text", which lets a search
    // or an erase start at the message itself.
    static const std::regex kStamp(R"(\[\d\d/\d\d/\d{4} \d\d:\d\d:\d\d:\d{3}\] )");
    return std::regex_replace(log, kStamp, "");
}

// What one call of RunProgram leaves behind. replayClean and replayMessage carry a verdict only
// when replayed is true; after a run that was not a replay they keep their defaults. A refused
// scenario text gives the whole struct at its defaults, after the test has already been marked as
// failed.
struct RunResult {
    std::int32_t exitCode = 0;
    std::string log;
    bool replayed = false;
    bool replayClean = false;
    std::string replayMessage;
};

// Both members are off when empty, so a default object means a plain run. It follows that an empty
// image cannot be tried through this struct: it selects the program's own.
struct RunOptions {
    std::string recordTo;                 // TAVRIN_RECORD; empty: off
    std::vector<std::uint8_t> image;      // the carried image instead of the program's own
};

// The whole program once, silent or progress, on the emulator of `emu`.
RunResult RunProgram(const std::string& emu, const std::vector<std::string>& arguments,
                     const RunOptions& options = RunOptions()) {
    // The objects below are declared in the order they depend on each other, as the platform
    // refers to them and does not own them. C++ destroys them in reverse, so the recorder and the
    // log go before the emulator, the file system and the resources they use.
    RunResult result;
    VirtualClock unusedRealClock;
    std::string error;
    const std::unique_ptr<Emulator> emulator = Emulator::FromText(emu, unusedRealClock, &error);
    EXPECT_NE(emulator, nullptr) << error;
    // EXPECT only marks the test as failed and goes on, so this return is what keeps a null
    // emulator from being used below.
    if (!emulator) return result;

    MemoryLogFileSystem memoryLogs;
    TeeLogFileSystem logFiles(memoryLogs);
    StandInProcessHost processHost;
    const std::unique_ptr<Resources> programResources = MakeProgramResources();
    ResourcesOverride resources(*programResources);
    // Replaces the image alone; with no image given the override hands out what the program's own
    // resources hold.
    if (!options.image.empty()) resources.UseImage(options.image);
    FakeUi ui;
    // The first member is the device side, which the recorder wraps. The second is the host side,
    // which stays as it is even when a recording is made.
    const Platform base{
        emulator->deviceSide(),
        {logFiles, processHost, resources, ui}};
    // The log reads the clock of the unwrapped platform. Built on the recorded platform instead,
    // its own use of the clock would pass through the recorder.
    DiagnosticLog log(base.clock, logFiles);
    // Stays null when recordTo is empty. Otherwise it owns what `platform` refers to, so it must
    // live until the run is over. It is gone when RunProgram returns, and the callers read the
    // recording only after that.
    std::unique_ptr<Recorder> recorder;
    Platform platform = RecordingIfAsked(base, options.recordTo.c_str(), log, &recorder);

    // The dialog is made by a callback on the same platform and log as the rest of the run, so the
    // calls it makes are recorded or replayed in one sequence with the others.
    result.exitCode = RunFlashApp(
        platform, log,
        [&]() -> std::unique_ptr<MainDialog> { return std::make_unique<CFlashDlg>(platform, log); },
        arguments, "Global\\tavrin-record-test");
    // Read back by the name last opened, as the caller does not know what name the run gave its
    // log.
    result.log = Unstamped(logFiles.Written(logFiles.LastOpened()));
    // replay() is null unless the scenario has the key 'replay'. Finish has to come after the
    // program has ended, since calls still unused in the recording count as a difference; asked
    // earlier, it would report the rest of the run as left over.
    if (emulator->replay() != nullptr) {
        result.replayed = true;
        result.replayClean = emulator->replay()->Finish(&result.replayMessage);
    }
    return result;
}

// The call number (from 1) of the first line where two recordings ask
// different things, the times aside; 0 when they agree.
std::size_t FirstDifferingCall(const std::string& a, const std::string& b) {
    // Works on the recordings alone, without a replay, so a test can work out by a second way
    // which call the replay's message has to name.
    std::vector<rec::RecordedCall> first;
    std::vector<rec::RecordedCall> second;
    std::string error;
    // A function that returns a value cannot use ASSERT, so a recording that does not read fails
    // the test and the comparison goes on with the calls that were read.
    EXPECT_TRUE(rec::ReadRecording(a, &first, &error)) << error;
    EXPECT_TRUE(rec::ReadRecording(b, &second, &error)) << error;
    // Stops at the shorter recording. SameKey looks at what was asked and not at the recorded
    // time, which differs from run to run.
    for (std::size_t i = 0; i < std::min(first.size(), second.size()); ++i) {
        std::string why;
        if (!rec::SameKey(first[i].line, second[i].line, &why)) return i + 1;
    }
    // Here one recording is the start of the other. With 7 and 9 calls the answer is 8, the first
    // call that only the longer one has; equal lengths give 0. Callers assert a result above 0, so
    // that recordings which agree by mistake do not pass as a test of a difference.
    return first.size() == second.size() ? 0 : std::min(first.size(), second.size()) + 1;
}

// --- record, then replay --------------------------------------------------------------

// The round trips are the replay's rows of tests/silent_outcomes.tsv.
class RecordReplayTest : public ::testing::TestWithParam<SilentRun> {};

// Runs the row's scenario with recording on, then runs again with nothing but the recording as the
// device. The second scenario text does not repeat the first, so the exit code and the log can
// match only if the recording holds what the run needs.
TEST_P(RecordReplayTest, ReplayGivesTheSameExitCodeAndLogWithNoDifference) {
    const SilentRow& row = GetParam().row;
    const std::string recording = FreshTestPath("record_", "run.jsonl");

    RunOptions record;
    record.recordTo = recording;
    const RunResult recorded = RunProgram(GetParam().scenario, {row.mode}, record);
    // An ASSERT, since a recording of a run that already went wrong says nothing about the replay.
    ASSERT_EQ(recorded.exitCode, row.exitCode);
    // The recorder logs a line with this text when it cannot write its file. Without this check
    // such a failure would show up later as a puzzling replay error.
    EXPECT_EQ(recorded.log.find("Recording - "), std::string::npos) << "recorded without trouble";

    const RunResult replayed = RunProgram("replay=" + recording, {row.mode});
    // Guards the next check: replayClean is also false when no replay took place.
    ASSERT_TRUE(replayed.replayed);
    EXPECT_TRUE(replayed.replayClean) << replayed.replayMessage;
    EXPECT_EQ(replayed.exitCode, row.exitCode);
    // the worker's lines and the main thread's interleave as the threads run
    EXPECT_EQ(SortedLines(replayed.log), SortedLines(recorded.log));
}

// The test name comes from the row. Googletest accepts only letters, digits and underscores there
// and wants each name to be unique, so a new row in the table has to keep to that.
INSTANTIATE_TEST_SUITE_P(Recorded, RecordReplayTest,
                         ::testing::ValuesIn(SilentRunsFor(SilentRunner::Replay)),
                         [](const auto& info) { return info.param.name; });

// The device answers alike in both recordings; only the argument /f changes what the program asks.
// The call number is worked out from the two files, so the test keeps holding when the program's
// sequence of calls grows or shrinks ahead of that point.
TEST(RecordReplay, ForcingAnUpgradeOfTheSameVersionIsNamedAtTheFirstDifferingCall) {
    const std::string plain = FreshTestPath("record_", "plain.jsonl");
    const std::string forced = FreshTestPath("record_", "forced.jsonl");
    RunOptions record;
    record.recordTo = plain;
    // Without /f the run ends because the device already has the same version. With it the second
    // run goes through to success, which is the difference this test lives on.
    ASSERT_EQ(RunProgram("firmware=01001B59", {"/s"}, record).exitCode, ResultSameVersion);
    record.recordTo = forced;
    ASSERT_EQ(RunProgram("firmware=01001B59", {"/s", "/f"}, record).exitCode, ResultSuccess);
    const std::size_t expected = FirstDifferingCall(ReadFile(plain), ReadFile(forced));
    ASSERT_GT(expected, 0u);

    // The plain recording is played to a run with the forced arguments, so the two agree up to the
    // call before `expected`.
    const RunResult replayed = RunProgram("replay=" + plain, {"/s", "/f"});
    EXPECT_FALSE(replayed.replayClean);
    // The space after the number is part of the check: without it, an expected call 4 would also
    // be found in "call 41".
    EXPECT_NE(replayed.replayMessage.find("call " + std::to_string(expected) + " "),
              std::string::npos)
        << replayed.replayMessage;
    // the forced run goes on to the media-player check where the plain one closed the device
    EXPECT_NE(replayed.replayMessage.find("recorded: close"), std::string::npos)
        << replayed.replayMessage;
    // The blanks after "asked:" are the message's own; they line its text up with the text after
    // "recorded:".
    EXPECT_NE(replayed.replayMessage.find("asked:    processes"), std::string::npos)
        << replayed.replayMessage;
}

// Changes one byte of the image and follows it into the message: the call number, the offset
// inside the request, and both values of the byte. The replay has to compare the request's bytes
// for this, since the number and the size of the requests are the same in both runs.
TEST(RecordReplay, ADifferentCarriedImageIsNamedAtTheChunkAndByteThatDiffer) {
    const std::unique_ptr<Resources> resources = MakeProgramResources();
    const ImageResource carried = resources->FindImage();
    // Must hold before the bytes are copied, as the pointer and the size mean something only for a
    // loaded image.
    ASSERT_EQ(carried.status, ImageResource::Status::Loaded);
    std::vector<std::uint8_t> changed(carried.bytes, carried.bytes + carried.size);
    // In 64-byte chunks 70001 is 1093 * 64 + 49, so the change is in the 1094th chunk at byte 49.
    // That is ahead of the failure set by data@1200, so both recordings contain it. Another value
    // has to stay below both the failure and the size of the image.
    constexpr std::size_t kChangedByte = 70001;
    // XOR with a value that is not zero changes the byte whatever it was: 0x00 becomes 0x5A and
    // 0xFF becomes 0xA5. Storing a fixed value could happen to write the byte that is already
    // there.
    changed[kChangedByte] ^= 0x5A;

    const std::string original = FreshTestPath("record_", "original.jsonl");
    const std::string other = FreshTestPath("record_", "other.jsonl");
    RunOptions record;
    record.recordTo = original;
    ASSERT_EQ(RunProgram("firmware=01001B58;fail=data@1200", {"/s"}, record).exitCode,
              ResultWriteFailed);
    // The options are used again with a new path, so the first recording stays as it is; the image
    // is set only now, so the first run carried the program's own.
    record.recordTo = other;
    record.image = changed;
    ASSERT_EQ(RunProgram("firmware=01001B58;fail=data@1200", {"/s"}, record).exitCode,
              ResultWriteFailed);

    // where the two runs part, told from the recordings themselves
    const std::string originalText = ReadFile(original);
    // This differs for the changed chunk alone, so `expected` is the number of that chunk's
    // request among all calls of the run, not the number of the chunk.
    const std::size_t expected = FirstDifferingCall(originalText, ReadFile(other));
    ASSERT_GT(expected, 0u);
    std::vector<rec::RecordedCall> calls;
    std::string error;
    ASSERT_TRUE(rec::ReadRecording(originalText, &calls, &error)) << error;
    // Calls are numbered from 1 and the vector from 0, hence the minus one. "in" gives back the
    // request's input bytes, with whatever goes ahead of the chunk still in front.
    const rec::Bytes chunk = rec::HexField(calls[expected - 1].line, "in");
    // Taken from the recorded size, so the test does not depend on how long the request's head is.
    // The input has to be at least 64 bytes, or this unsigned difference wraps around.
    const std::size_t header = chunk.size() - 64;  // the request ahead of a 64-byte chunk
    // The place of the changed byte in the whole request: 70001 % 64 is 49, so a head of 8 bytes,
    // say, would give offset 57.
    const std::size_t offset = header + kChangedByte % 64;

    RunOptions replayOptions;
    // Only the image differs from the run that was recorded; the arguments and the recording are
    // the same.
    replayOptions.image = changed;
    const RunResult replayed = RunProgram("replay=" + original, {"/s"}, replayOptions);
    EXPECT_FALSE(replayed.replayClean);
    const std::string& message = replayed.replayMessage;
    EXPECT_NE(message.find("call " + std::to_string(expected) + " "), std::string::npos) << message;
    // The space after the offset keeps 57 from being found in 571.
    EXPECT_NE(message.find("\"in\" first differs at byte " + std::to_string(offset) + " "),
              std::string::npos)
        << message;
    // The message puts the differing byte in brackets, in two-digit lower-case hex. The recorded
    // value comes from the original image and the asked value from the changed one, and both have
    // to be shown.
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, "[%02x]", carried.bytes[kChangedByte]);
    EXPECT_NE(message.find(bytes), std::string::npos) << message;
    std::snprintf(bytes, sizeof bytes, "[%02x]", changed[kChangedByte]);
    EXPECT_NE(message.find(bytes), std::string::npos) << message;
}

// A replay is clean only if the run uses up the recording. Every call matches here, so nothing but
// the check at the end can find the difference.
TEST(RecordReplay, RecordedCallsLeftOverAreReported) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    RunOptions record;
    record.recordTo = recording;
    ASSERT_EQ(RunProgram("firmware=01001B59", {"/s"}, record).exitCode, ResultSameVersion);
    // the same run, with a second session's calls appended to the recording
    const std::string text = ReadFile(recording);
    // Doubling works because the text ends with a line end, so the last line of the first copy and
    // the first of the second stay separate lines.
    WriteFile(recording, text + text);
    const std::size_t calls = Lines(text).size();

    const RunResult replayed = RunProgram("replay=" + recording, {"/s"});
    // The first half answers the whole run, so the outcome is the recorded one even though the
    // replay is not clean.
    EXPECT_EQ(replayed.exitCode, ResultSameVersion);
    EXPECT_FALSE(replayed.replayClean);
    // With 12 calls in the original run this looks for "12 of 24 recorded calls left over".
    EXPECT_NE(replayed.replayMessage.find(std::to_string(calls) + " of " +
                                          std::to_string(2 * calls) + " recorded calls left over"),
              std::string::npos)
        << replayed.replayMessage;
    // The first call left over is the one after the run's last: call 13 in a run of 12.
    EXPECT_NE(replayed.replayMessage.find("call " + std::to_string(calls + 1) + " "),
              std::string::npos)
        << replayed.replayMessage;
}

// The opposite of calls left over: the run asks for one call more than the recording has.
TEST(RecordReplay, ACallAfterTheEndOfTheRecordingIsADifference) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    RunOptions record;
    record.recordTo = recording;
    ASSERT_EQ(RunProgram("firmware=01001B59", {"/s"}, record).exitCode, ResultSameVersion);
    const std::vector<std::string> lines = Lines(ReadFile(recording));
    std::string shorter;
    // Drops the last line. Writing the bound as i + 1 < size keeps it right for an empty vector as
    // well, where size() - 1 would wrap around. The line ends are put back, so the file ends in a
    // whole line and is not taken for one cut short.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) shorter += lines[i] + "\n";
    WriteFile(recording, shorter);

    const RunResult replayed = RunProgram("replay=" + recording, {"/s"});
    EXPECT_FALSE(replayed.replayClean);
    // With 12 recorded lines, 11 are kept, so the message has to say that call 12 was asked and
    // the recording ends after 11 calls.
    EXPECT_NE(replayed.replayMessage.find("call " + std::to_string(lines.size()) +
                                          " was asked, but the recording ends after " +
                                          std::to_string(lines.size() - 1) + " calls"),
              std::string::npos)
        << replayed.replayMessage;
}

// The recordings kept beside the tests: this program must go on asking
// exactly what they hold.
struct Fixture {
    // The file name within TAVRIN_RECORDINGS_DIR, the one argument the run was recorded with, and
    // the exit code it gave. A change to the order or the bytes of the program's requests shows up
    // here as a difference.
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
        // Adds the file's name to a failure, as the checks in the loop are the same lines for
        // every fixture.
        SCOPED_TRACE(fixture.file);
        const RunResult replayed =
            RunProgram(std::string("replay=") + TAVRIN_RECORDINGS_DIR + "/" + fixture.file,
                       {fixture.mode});
        // An ASSERT that fails ends the whole test, so the fixtures after it are not run; the
        // EXPECTs below let the loop go on.
        ASSERT_TRUE(replayed.replayed);
        EXPECT_TRUE(replayed.replayClean) << replayed.replayMessage;
        EXPECT_EQ(replayed.exitCode, fixture.exitCode);
    }
}

// A recording cut short replays up to its cut: the calls the run makes
// beyond it are a difference, named with the cut.
TEST(RecordReplay, ACutRecordingEndsAtItsLastWholeLine) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    RunOptions record;
    record.recordTo = recording;
    ASSERT_EQ(RunProgram("firmware=01001B59", {"/s"}, record).exitCode, ResultSameVersion);
    const std::string text = ReadFile(recording);
    const std::vector<std::string> lines = Lines(text);
    // The cut below takes the line end and half of the last line. With a last line of 40
    // characters, 21 are removed from the 41 that end the text, and 20 are left: a broken line
    // without a line end, which is what the reader accepts as a cut.
    ASSERT_GT(lines.size(), 3u);
    // the last line half written, as a full disk leaves it
    WriteFile(recording, text.substr(0, text.size() - lines.back().size() / 2 - 1));

    // Opened once by hand, as the note about the cut is kept by the replay and RunProgram does not
    // give its emulator back.
    VirtualClock unused;
    std::string error;
    auto emulator = Emulator::FromText("replay=" + recording, unused, &error);
    // A cut alone is no reason to refuse the file, as long as whole lines come before it.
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
    // Records a run with waits of two lengths, then edits the file in one way at a time and
    // replays it. The case with no edit is the control: it shows that the other cases differ
    // because of their edit and not because the run does.
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    RunOptions record;
    record.recordTo = recording;
    // not ready twice (1,000 ms each), then the driver's reload (5,000 ms and 1,000 ms probes)
    ASSERT_EQ(RunProgram("firmware=01001B58;not_ready=2", {"/s"}, record).exitCode, ResultSuccess);
    const std::string text = ReadFile(recording);
    const std::vector<std::string> lines = Lines(text);
    const std::vector<rec::RecordedCall> calls = ReadCalls(text);
    // The cases edit text lines but choose them by the parsed call at the same index, so line i
    // and call i have to be the same thing.
    ASSERT_EQ(calls.size(), lines.size());
    // Whether the call on line `index` is a wait, of `ms` when that is not 0.
    const auto isWait = [&](std::size_t index, std::uint32_t ms = 0) {
        // A length of 0 stands for any wait; the lambda does not look for waits of 0 ms as such.
        const rec::Json& call = calls[index].line;
        return call.value("op", std::string()) == "sleep" &&
               (ms == 0 || rec::Number(call, "ms") == ms);
    };
    // The counts make sure there is something to edit. If the run made no wait of 5,000 ms, the
    // cases that shorten or remove it would write the recording back unchanged.
    std::size_t secondWaits = 0;
    std::size_t reloadWaits = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        secondWaits += isWait(i, 1000) ? 1 : 0;
        reloadWaits += isWait(i, 5000) ? 1 : 0;
    }
    ASSERT_GE(secondWaits, 2u);
    // Exactly one, so taking it out or shortening it changes a single line.
    ASSERT_EQ(reloadWaits, 1u);

    const std::string poll = R"({"op":"sleep","ms":2000,"us":5})";  // the length no run waits
    const std::string minute = R"({"op":"sleep","ms":60000,"us":5})";
    // `change` is called for each recorded line with its index and returns the text that takes the
    // line's place, line ends included. An empty string removes the line, and more than one line
    // may be returned.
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
             // The line is taken by value so that it can be edited here. Nine is the length of
             // "ms":5000 with its quotes, and the new text has the same length; the line stays
             // valid JSON, and only the comparison can find the change.
             if (isWait(index, 5000)) line.replace(line.find("\"ms\":5000"), 9, "\"ms\":4000");
             return line + "\n";
         },
         false, "\"ms\": recorded 4000, asked 5000"},
        {"every wait removed",
         [&](const std::string& line, std::size_t index) {
             // Removes waits of every length, unlike the next case, which takes out the reload's
             // alone.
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
             // A hundred waits of 60,000 ms go in after the eleventh line, so the run has to make
             // at least 11 calls for this case to change anything. The total of 100 minutes costs
             // the test no time, as the replay runs on a virtual clock.
             std::string out = line + "\n";
             if (index == 10)
                 for (int i = 0; i < 100; ++i) out += minute + "\n";
             return out;
         },
         false},
        {"two-second waits added",
         [&](const std::string& line, std::size_t index) {
             // Puts two waits ahead of the lines at index 3, 10, 17 and so on, which spreads them
             // over the run and not just over its start.
             return (index % 7 == 3 ? poll + "\n" + poll + "\n" : std::string()) + line + "\n";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string changed;
        // Each case starts from the lines first recorded, so the edits do not add up although they
        // all overwrite one file.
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
    // Calls the replay's clock and device directly, without the program, so the order of the calls
    // is exactly the one listed in each case.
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
    // In "one more" the second wait is asked where the recording has the open. In "the first left
    // out" the open is asked where it has the wait. In "the last left out" all calls match and the
    // last wait remains, which only Finish can notice.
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
        // Finish gives the verdict on the whole sequence: differences met on the way as well as
        // calls never used.
        EXPECT_EQ(emulator->replay()->Finish(&message), c.clean) << message;
        if (!c.clean) {
            // The wait is one side of the difference in each of the failing cases, as the recorded
            // call, the asked one or the one left over, so its op has to appear.
            EXPECT_NE(message.find("sleep"), std::string::npos) << message;
        }
    }
}

// Texts from the recording or the run are shown cut and escaped, so the
// message keeps its own lines and its length.
TEST(RecordReplay, ADifferenceShowsTheRecordedTextsEscapedAndShort) {
    // One recorded path with a line feed and 5,000 more characters, asked for with another path.
    // The message has to stay readable whatever the file holds.
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    // In the raw string \n is two characters, the JSON escape. It becomes a real line feed only
    // when the line is parsed, so the recording itself is still one line.
    WriteFile(recording, R"({"op":"open","path":"line\nbreak)" + std::string(5000, 'p') +
                             R"(","ok":false,"us":1})" + "\n");
    VirtualClock unused;
    std::string error;
    auto emulator = Emulator::FromText("replay=" + recording, unused, &error);
    ASSERT_NE(emulator, nullptr) << error;
    // On a difference the program gets a failed open, and the reason is kept for Finish.
    EXPECT_EQ(emulator->io().Open("\\\\.\\oxusb"), kInvalidHandle);
    std::string message;
    ASSERT_FALSE(emulator->replay()->Finish(&message));
    EXPECT_EQ(Occurrences(message, "\n"), 2u) << message;  // recorded and asked, one line each
    // The line feed is shown as the four characters \x0A. Printed as it is, it would add a third
    // line end to the two counted above.
    EXPECT_NE(message.find("line\\x0Abreakppp"), std::string::npos) << message;
    // The limit covers the whole message, while the recorded path alone has more than 5,000
    // characters.
    EXPECT_LT(message.size(), 600u) << message;
}

// What is no recording is refused before the run starts (status 64).
TEST(RecordingReader, AFileWithoutCallsOrNotAFileIsRefusedBeforeTheRun) {
    // Covers what reads without a fault but leaves nothing to replay. A run against such a file
    // would differ at its first call, so FromText refuses it and the program is not started.
    const std::string folder = FreshTestPath("record_", "folder");
    fs::create_directories(folder);
    const std::string empty = FreshTestPath("record_", "empty.jsonl");
    WriteFile(empty, "");
    const std::string blank = FreshTestPath("record_", "blank.jsonl");
    // Blank lines are skipped, those of spaces, tabs or a carriage return too, so a file of
    // nothing else counts as empty.
    WriteFile(blank, "\n  \r\n\t\n");
    const std::string cutOnly = FreshTestPath("record_", "cut.jsonl");
    // A cut last line is accepted after whole lines, but here it is the only one, so no call is
    // left.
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
        // rfind with position 0 can match only at the start, so this is a test for a prefix, used
        // in this way throughout the tests below.
        EXPECT_EQ(error.rfind("TAVRIN_EMU: key 'replay': ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// --- the recorder ----------------------------------------------------------------------

TEST(Recorder, HoldsOnlyWhetherThePlayerRanNotTheUsersPrograms) {
    // The recorder sees the list of running programs but writes down only one yes or no. The test
    // reads the raw text of the recording, so a name would be found in whatever field it stood.
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    RunOptions record;
    record.recordTo = recording;
    ASSERT_EQ(RunProgram("firmware=01001B58;lumivox=1", {"/s"}, record).exitCode,
              ResultPlayerRunning);
    const std::string text = ReadFile(recording);
    // Exactly one sighting, as the run ends with ResultPlayerRunning once the player is seen. A
    // missing field counts as not seen.
    std::size_t playerSeen = 0;
    for (const rec::RecordedCall& call : ReadCalls(text))
        if (call.line.value("op", std::string()) == "processes")
            playerSeen += call.line.value("lumivox", false) ? 1 : 0;
    EXPECT_EQ(playerSeen, 1u) << text;
    // The field itself is called "lumivox", so the bare word is in the text in any case; the names
    // looked for here are longer than that.
    for (const char* name : {"explorer.exe", "svchost.exe", "lumivox2.exe", "LumivoxHelper"})
        EXPECT_EQ(text.find(name), std::string::npos) << name;
}

TEST(Recorder, AFileThatCannotBeWrittenIsLoggedOnceAndChangesNoOutcome) {
    // The parent folder is never created, so opening the file has to fail on any system.
    const std::string unwritable = FreshTestPath("record_", "no-such-folder") + "/run.jsonl";
    RunOptions record;
    record.recordTo = unwritable;
    // A run that gets as far as data requests makes many calls, each with a line to record. A
    // recorder that logged per call would show more than the one note counted below.
    const RunResult run = RunProgram("firmware=01001B58;fail=data@5", {"/s"}, record);
    EXPECT_EQ(run.exitCode, ResultWriteFailed);
    EXPECT_EQ(Occurrences(run.log, "Recording - cannot write '" + unwritable + "'"), 1u) << run.log;
    EXPECT_FALSE(fs::exists(unwritable));

    // The same scenario without a recording is the measure of what the log should hold.
    const RunResult unrecorded = RunProgram("firmware=01001B58;fail=data@5", {"/s"});
    // apart from that one line the run logged what an unrecorded run logs
    std::string withoutNote = run.log;
    const std::size_t note = withoutNote.find("Recording - ");
    ASSERT_NE(note, std::string::npos);
    // The stamp is already gone, so the note's line begins at `note`. The erase runs up to and
    // including the \r\n: with the note at 100 and the line end at 160 it takes 62 characters.
    // Leaving the line end behind would add an empty line to the comparison.
    withoutNote.erase(note, withoutNote.find("\r\n", note) + 2 - note);
    EXPECT_EQ(SortedLines(withoutNote), SortedLines(unrecorded.log));
}

// The recording is created by the first call recorded, which a run makes
// only once it holds the single-instance lock: a copy that is refused never
// touches the running copy's file.
TEST(Recorder, ARunThatMakesNoCallLeavesTheFileAlone) {
    // The file is given a text that no recorder writes, so any early opening that emptied it would
    // be seen.
    const std::string path = FreshTestPath("record_", "kept.jsonl");
    WriteFile(path, "the running copy's recording\n");
    VirtualClock clock;
    std::string error;
    auto emulator = Emulator::FromText("", clock, &error);
    ASSERT_NE(emulator, nullptr) << error;
    MemoryLogFileSystem logs;
    StandInProcessHost host;
    FakeUi ui;
    auto resources = MakeProgramResources();
    const Platform base{
        emulator->deviceSide(),
        {logs, host, *resources, ui}};
    DiagnosticLog log(clock, logs);
    {
        // The block ends the recorder's life before the file is read for the last time, so what is
        // checked is the finished file.
        Recorder recorder(base, path, log);
        EXPECT_EQ(ReadFile(path), "the running copy's recording\n");
        // The first call through the recorder. From here on the old text is lost, which the prefix
        // checked below shows; the check stops at "us" because the measured time is not a fixed
        // number.
        recorder.Get().clock.Sleep(1000);
    }
    EXPECT_EQ(ReadFile(path).rfind(R"({"op":"sleep","ms":1000,"us":)", 0), 0u) << ReadFile(path);
}

// Paths that can never take a recording are refused before the run.
TEST(Recorder, RefusesTheLogsNamesTheReplayedFileAndWhatIsNoFile) {
    // RecordingPathProblem takes the wanted path, the recording being replayed and the emulator's
    // state file, the last two empty when not in use. It returns an empty string for a usable path
    // and otherwise the message.
    const std::string folder = FreshTestPath("record_", "folder");
    fs::create_directories(folder);
    const std::string replayed = FreshTestPath("record_", "replayed.jsonl");
    WriteFile(replayed, "{}");
    const std::string fresh = FreshTestPath("record_", "fresh.jsonl");
    const std::string state = FreshTestPath("record_", "tavrin.state");
    WriteFile(state, "01001B58\n");
    // The bare file name lets a case reach the same file by way of the folder and "..", a spelling
    // that differs from the one in `state`.
    const std::string stateName = fs::path(state).filename().string();
    struct Case {
        std::string path;
        std::string replay;
        std::string state;
        const char* says;  // null: usable
    };
    // The cases with "/../" need the files to be compared and not their spelling. The log's name
    // is matched without regard to case, in any folder and with a further number at its end. A
    // path below a regular file counts as one in a missing folder.
    const Case cases[] = {
        {fresh, "", "", nullptr},
        {fresh, replayed, state, nullptr},
        {replayed, "", "", nullptr},       // an existing file is emptied
        {"fresh.jsonl", "", "", nullptr},  // the current folder
        {folder, "", "", "is not a regular file"},
        {"Upgrade-20261217-113000.log", "", "", "is named as the diagnostic log"},
        {folder + "/upgrade-20261217-113000-2.LOG", "", "", "is named as the diagnostic log"},
        {replayed, replayed, "", "is the recording being replayed"},
        {folder + "/../" + fs::path(replayed).filename().string(), replayed, "",
         "is the recording being replayed"},
        {folder + "/missing/run.jsonl", "", "", "is in a folder that does not exist"},
        {replayed + "/run.jsonl", "", "", "is in a folder that does not exist"},  // a file's
        {state, "", state, "is the emulator's state file"},
        {folder + "/../" + stateName, "", state, "is the emulator's state file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " / " + c.replay + " / " + c.state);
        const std::string problem = RecordingPathProblem(c.path, c.replay, c.state);
        if (c.says == nullptr) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_EQ(problem.rfind("TAVRIN_RECORD: '", 0), 0u) << problem;
            EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        }
    }
    // The check only looks: it must not create the file it approves nor empty the state file it
    // refuses.
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(ReadFile(state), "01001B58\n");
}

// Compares addresses and not behaviour: with recording off the platform has to refer to the very
// same objects, so no call takes a way through the recorder.
TEST(Recorder, OffWrapsNothing) {
    VirtualClock clock;
    std::string error;
    auto emulator = Emulator::FromText("", clock, &error);
    ASSERT_NE(emulator, nullptr) << error;
    MemoryLogFileSystem logs;
    StandInProcessHost host;
    FakeUi ui;
    auto resources = MakeProgramResources();
    const Platform base{
        emulator->deviceSide(),
        {logs, host, *resources, ui}};
    DiagnosticLog log(clock, logs);
    // A missing setting arrives as null and a blank one as "", and both mean off. The cast is
    // needed because the list has to be of one type, and a plain nullptr beside "" would not give
    // one.
    for (const char* off : {static_cast<const char*>(nullptr), ""}) {
        std::unique_ptr<Recorder> recorder;
        const Platform platform = RecordingIfAsked(base, off, log, &recorder);
        EXPECT_EQ(recorder, nullptr);
        EXPECT_EQ(&platform.io, &base.io);
        EXPECT_EQ(&platform.devices, &base.devices);
        EXPECT_EQ(&platform.processes, &base.processes);
        EXPECT_EQ(&platform.clock, &base.clock);
    }
    std::unique_ptr<Recorder> recorder;
    const std::string path = FreshTestPath("record_", "on.jsonl");
    const Platform platform = RecordingIfAsked(base, path.c_str(), log, &recorder);
    ASSERT_NE(recorder, nullptr);
    EXPECT_NE(&platform.io, &base.io);
    EXPECT_NE(&platform.clock, &base.clock);
    EXPECT_EQ(&platform.ui, &base.ui) << "only the device side is wrapped";
    EXPECT_EQ(&platform.logFiles, &base.logFiles);
}

// Makes calls of several kinds through the recorder, successes and failures, then checks the exact
// text of the lines. The replay reads this format, and recordings kept on disk depend on it.
TEST(Recorder, PassesEveryAnswerThroughAndWritesWhatCameBack) {
    VirtualClock clock;
    std::string error;
    Scenario scenario;
    ASSERT_TRUE(ParseScenario("transport=both", &scenario, &error));
    auto emulator = Emulator::Create(scenario, clock, &error);
    ASSERT_NE(emulator, nullptr) << error;
    MemoryLogFileSystem logs;
    StandInProcessHost host;
    FakeUi ui;
    auto resources = MakeProgramResources();
    const Platform base{
        emulator->deviceSide(),
        {logs, host, *resources, ui}};
    DiagnosticLog log(clock, logs);
    const std::string path = FreshTestPath("record_", "calls.jsonl");
    {
        Recorder recorder(base, path, log);
        // Calls have to go through this reference to be recorded; one made on `emulator` directly
        // leaves no line.
        DeviceSide& p = recorder.Get();
        const OsHandle handle = p.io.Open("\\\\.\\oxusb");
        ASSERT_NE(handle, kInvalidHandle);
        std::uint8_t reply[8] = {};
        const std::uint8_t size[4] = {4, 0, 0, 0};
        const IoResult start = p.io.Control(handle, 0x222050, size, 4, reply, 8);
        // A failing request is recorded like the others. Its handle belongs to no opened path, so
        // the line has an empty "path", along with error 6 and an empty "out".
        const IoResult bad = p.io.Control(kInvalidHandle, 0x222054, nullptr, 0, reply, 4);
        EXPECT_FALSE(bad.ok);
        // Two calls, but one recorded line: the second goes straight to the emulator and gives the
        // text that the recorder has to pass on unchanged.
        EXPECT_EQ(p.io.ErrorText(bad.error), emulator->io().ErrorText(bad.error));
        p.io.Close(handle);
        p.clock.Sleep(1000);
        // The walk is declared after the recorder and so is destroyed before it at the end of the
        // block. That is what writes the last line, "walk_end", while the recorder still exists.
        auto walk = p.devices.OpenDeviceWalk(Guid{});
        ASSERT_NE(walk, nullptr);
        std::uint32_t devInst = 0;
        ASSERT_TRUE(walk->EnumDevice(2, &devInst));
        char ids[256] = {};
        walk->ReadHardwareIds(devInst, ids, sizeof ids);
        EXPECT_EQ(std::string(ids).rfind("USB\\VID_", 0), 0u);
        // The mark shows that the recorder does not write to the caller's area when the ids do not
        // fit. The line for this call has "ids":null, which sets it apart from an empty list.
        char small[8] = {'x'};
        walk->ReadHardwareIds(devInst, small, sizeof small);  // does not fit: left as it was
        EXPECT_EQ(small[0], 'x');
        EXPECT_TRUE(start.ok);
    }
    const std::vector<std::string> lines = Lines(ReadFile(path));
    // Open, two requests, the error text, close, the wait, the walk, one device, two reads of
    // hardware ids and the walk's end make 11.
    ASSERT_EQ(lines.size(), 11u) << ReadFile(path);
    // Each entry is a line's index and how that line begins. The text stops at "us", as the time
    // after it varies. Index 8 is checked on its own below, since only the start of its ids is
    // known here.
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {0, R"({"op":"open","path":"\\\\.\\oxusb","ok":true,"us":)"},
        {1, R"({"op":"ioctl","path":"\\\\.\\oxusb","code":"0x00222050","in":"04000000","out_size":8,"ok":true,"error":0,"returned":8,"out":"0000000000000000","us":)"},
        {2, R"({"op":"ioctl","path":"","code":"0x00222054","in":"","out_size":4,"ok":false,"error":6,"returned":0,"out":"","us":)"},
        {3, R"({"op":"error_text","error":6,"text":"The handle is invalid.\r\n","us":)"},
        {4, R"({"op":"close","path":"\\\\.\\oxusb","us":)"},
        {5, R"({"op":"sleep","ms":1000,"us":)"},
        {6, R"({"op":"walk","guid":"{00000000-0000-0000-0000-000000000000}","ok":true,"walk":1,"us":)"},
        {7, R"({"op":"device","walk":1,"index":2,"ok":true,"dev_inst":258,"us":)"},
        {9, R"({"op":"hardware_ids","walk":1,"dev_inst":258,"size":8,"ids":null,"us":)"},
        {10, R"({"op":"walk_end","walk":1,"us":)"},
    };
    for (const auto& [index, prefix] : expected)
        EXPECT_EQ(lines[index].rfind(prefix, 0), 0u) << lines[index];
    // The ids are recorded as hex bytes, so the start expected here is the hex form of the text
    // that the read above was checked for.
    EXPECT_EQ(lines[8].rfind(R"({"op":"hardware_ids","walk":1,"dev_inst":258,"size":256,"ids":")"
                             "5553425c5649445f",
                             0),
              0u)
        << lines[8];
    std::vector<rec::RecordedCall> calls;
    // Ties writer and reader together: each line written here also has to pass the checks of
    // ReadRecording.
    EXPECT_TRUE(rec::ReadRecording(ReadFile(path), &calls, &error)) << error;
}

// A reply shorter than its area is recorded as the bytes returned, not the
// area: a replay hands back exactly what the driver gave.
TEST(Recorder, AShortReplyIsRecordedAsTheBytesReturnedAlone) {
    // Uses a scripted device in place of the emulated one, as the test needs a reply whose area is
    // filled further than the count of bytes returned.
    VirtualClock clock;
    std::string error;
    auto emulator = Emulator::FromText("", clock, &error);
    ASSERT_NE(emulator, nullptr) << error;
    constexpr OsHandle kHandle = 0x10;
    constexpr std::uint32_t kInfoCode = 0x2220A0;
    Bytes record(132, 0);
    record[0] = 132;
    record[8] = 116;
    Bytes reply(132, 0xEE);  // the driver writes the whole area but returns 40 bytes of it
    // The first 40 bytes become 0 to 39 and the other 92 stay 0xEE, so a recorder that wrote the
    // whole area would show bytes of another kind.
    for (std::size_t i = 0; i < 40; ++i) reply[i] = static_cast<std::uint8_t>(i);
    ScriptedKernelIo io;
    io.ExpectOpen("\\\\.\\oxusb", kHandle);
    io.ExpectControl(kHandle, kInfoCode, record, 132).Answer(reply, 40);
    io.ExpectClose(kHandle);
    MemoryLogFileSystem logs;
    StandInProcessHost host;
    FakeUi ui;
    auto resources = MakeProgramResources();
    // The device side is put together by hand: the scripted io takes the place of the emulator's,
    // while clock, devices and processes are still the emulator's.
    const Platform base{{emulator->clock(), io, emulator->devices(), emulator->processes()},
                        {logs, host, *resources, ui}};
    DiagnosticLog log(clock, logs);
    const std::string path = FreshTestPath("record_", "short.jsonl");
    {
        Recorder recorder(base, path, log);
        DeviceSide& p = recorder.Get();
        const OsHandle handle = p.io.Open("\\\\.\\oxusb");
        // one area is both the input and the reply, as the program passes it
        Bytes area = record;
        // The reply overwrites the request in this area, so the input bytes cannot be read from it
        // once the call has returned; whoever needs them has to take them before.
        const IoResult result = p.io.Control(handle, kInfoCode, area.data(), 132, area.data(), 132);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.bytesReturned, 40u);
        p.io.Close(handle);
    }
    std::vector<rec::RecordedCall> calls;
    ASSERT_TRUE(rec::ReadRecording(ReadFile(path), &calls, &error)) << error;
    ASSERT_EQ(calls.size(), 3u);
    // The calls are open, request and close, so the request is at index 1.
    const rec::Json& line = calls[1].line;
    EXPECT_EQ(rec::Number(line, "returned"), 40u);
    // 40 bytes, so 80 hex digits. The area has 132 bytes, and none of those past the fortieth may
    // appear.
    EXPECT_EQ(line.value("out", std::string()), rec::HexBytes(reply.data(), 40));
}

// The one builder of a request's line, used by the recorder and the
// emulator's trace alike: "out" is what the program received, the reply cut
// to the area it gave, and nothing when the request failed. Every line it
// makes reads back.
TEST(RecordingFormat, ARequestsLineHoldsWhatTheProgramReceived) {
    // Twelve bytes, more than the 8 of the reply area in the cases, so that cutting at the area
    // and cutting at the returned count give different results.
    const Bytes reply = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        const char* name;
        bool ok;
        std::uint32_t returned;
        std::uint32_t error;
        const std::uint8_t* output;
        std::uint32_t outputSize;
        std::size_t received;
    };
    // `received` is the smaller of `returned` and `outputSize`, and 0 for a failed request: 4
    // returned into 8 gives 4, 12 returned into 8 gives 8. "returned" itself is written uncut, so
    // the line still tells that the driver claimed 12.
    const Case cases[] = {
        {"a whole reply", true, 8, 0, reply.data(), 8, 8},
        {"a short reply", true, 4, 0, reply.data(), 8, 4},
        {"more returned than the area holds", true, 12, 0, reply.data(), 8, 8},
        {"a failed request", false, 0, 31, reply.data(), 8, 0},
        {"no reply area", true, 0, 0, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IoResult result;
        result.ok = c.ok;
        result.bytesReturned = c.returned;
        result.error = c.error;
        const std::uint8_t in[4] = {0xAA, 0xBB, 0xCC, 0xDD};
        // IoctlKey holds what was asked, the part a replay compares; IoctlLine adds the answer to
        // it.
        const rec::Json line =
            rec::IoctlLine(rec::IoctlKey("\\\\.\\oxusb", 0x222058, in, 4, c.outputSize), result,
                           c.output, c.outputSize);
        // The default is the opposite of the expected value, so a line without "ok" fails here and
        // cannot pass by luck.
        EXPECT_EQ(line.value("ok", !c.ok), c.ok);
        EXPECT_EQ(rec::Number(line, "error"), c.error);
        EXPECT_EQ(rec::Number(line, "returned"), c.returned);
        EXPECT_EQ(rec::HexField(line, "out"), Bytes(reply.begin(), reply.begin() + c.received));
        EXPECT_EQ(rec::HexField(line, "in"), Bytes(in, in + 4));

        std::vector<rec::RecordedCall> calls;
        std::string error;
        EXPECT_TRUE(rec::ReadRecording(rec::LineText(line) + "\n", &calls, &error)) << error;
    }
}

// --- reading a recording ---------------------------------------------------------------

TEST(RecordingReader, NamesTheLineAndTheFaultOfAMalformedRecording) {
    // A good line to put ahead of a bad one, which shows that the number in the message is the
    // line's place in the text and not always 1.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<rec::RecordedCall> calls;
        std::string error;
        EXPECT_FALSE(rec::ReadRecording(c.text, &calls, &error));
        // Nothing is handed out from a malformed text, not even the good calls ahead of the fault,
        // so a caller cannot go on with part of a recording by mistake.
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
    RunOptions record;
    record.recordTo = recording;
    ASSERT_EQ(RunProgram("firmware=01001B59", {"/s"}, record).exitCode, ResultSameVersion);
    const std::string text = ReadFile(recording);
    std::vector<rec::RecordedCall> whole;
    std::string error;
    ASSERT_TRUE(rec::ReadRecording(text, &whole, &error)) << error;
    // Tries every proper beginning of the text, from the empty one to the one that lacks only the
    // final line end.
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<rec::RecordedCall> calls;
        // Starts at a value that is not a result of the reader here, so the check for 0 below
        // proves that the reader sets it even when nothing is cut.
        std::size_t cutLine = 99;
        const std::string part = text.substr(0, cut);
        const std::size_t wholeLines =
            static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
        ASSERT_TRUE(rec::ReadRecording(part, &calls, &error, &cutLine)) << error;
        // a line that lacks only its line end is whole
        const bool lineDone = text[cut] == '\n' || cut == 0 || text[cut - 1] == '\n';
        // With lines of 30 characters: a cut at 30 lacks only the line end, so there are 0 line
        // ends but 1 call. A cut at 31 has 1 line end and 1 call. A cut at 32 has begun the second
        // line, so there is still 1 call and the cut line is 2.
        ASSERT_EQ(calls.size(), wholeLines + (lineDone && text[cut] == '\n' ? 1 : 0));
        for (std::size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i].line, whole[i].line);
        EXPECT_EQ(cutLine, lineDone ? 0u : wholeLines + 1);
    }
}

// Only the last line can be cut short, and only by leaving off its end: a
// broken line with its line end, or one followed by more, is no recording.
TEST(RecordingReader, ABrokenLineBeforeTheEndIsNoCut) {
    const std::string good = R"({"op":"sleep","ms":1000,"us":3})";
    // The third text ends without a line end too, but its last line is complete JSON that lacks
    // "ms". It was not broken off by a cut, so it is refused like any other faulty line.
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
    // The object around the brackets is a level of its own, so nested(3) is 4 levels deep and is
    // read, while nested(4) is 5 deep and is refused.
    const auto nested = [](std::size_t depth) {
        return "{\"x\":" + std::string(depth, '[') + std::string(depth, ']') +
               ",\"op\":\"sleep\",\"ms\":1}";
    };
    const auto sized = [](std::size_t bytes) {  // a wait padded to `bytes`, line end left out
        const std::string head = R"({"op":"sleep","ms":1,"x":")";
        // The 2 stands for the closing quote and brace, so the line comes out at exactly `bytes`
        // characters. `bytes` has to be at least the head's length plus 2, or the unsigned count
        // wraps around.
        return head + std::string(bytes - head.size() - 2, 'a') + "\"}";
    };
    struct Case {
        std::string text;
        const char* says;
    };
    // The escaped quote in the middle matters. A scan that took it for the end of the string would
    // count the four brackets after it on top of the object, which makes 5 levels, and would
    // refuse a good line.
    const std::string quotedBrackets = R"({"op":"sleep","ms":1,"x":"[[[[[[[[\"[[[["})";
    // The limits are tried at their edge: one level and one byte too many have to be refused just
    // like the huge lines. The last case is within both limits, and only its message could grow
    // with the 100,000 characters of its op.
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
        // The error is cut when it is printed, so a reader that did quote the line back would not
        // flood the test's output.
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error.substr(0, 200);
        EXPECT_NE(error.find(c.says), std::string::npos) << error.substr(0, 200);
        EXPECT_LT(error.size(), 200u);
    }
    // within the limits, a line of exactly the longest length too, and brackets
    // inside a string do not count
    std::vector<rec::RecordedCall> calls;
    std::string error;
    // The last of the three lines has no line end and is exactly as long as allowed, so the line
    // end is not counted towards the length.
    EXPECT_TRUE(rec::ReadRecording(nested(rec::kMaxRecordingNesting - 1) + "\n" + quotedBrackets +
                                       "\n" + sized(rec::kMaxRecordingLineBytes),
                                   &calls, &error))
        << error.substr(0, 200);
    EXPECT_EQ(calls.size(), 3u);
}

// A recorded reply holds exactly the bytes the request returned, as far as
// the reply area reached: a replay hands back only bytes a device gave.
TEST(RecordingReader, AReplyHoldsExactlyTheBytesReturned) {
    // Takes the values as text, so a case can write any number just as it would stand in a file.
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
    // "out" has to hold the smaller of "returned" and "out_size", and nothing after a failure. 4
    // returned into 8 needs 4 bytes, which "00112233" has. 4294967295 returned needs the full
    // area: 4 bytes suffice for an area of 4 but not for one of 8.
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
    // The time is passed as text because two of the values are past what a signed 64-bit number
    // holds.
    const auto open = [](const std::string& us) {
        return R"({"op":"open","path":"x","ok":false,"us":)" + us + "}";
    };
    struct Case {
        const char* us;
        bool refused;
    };
    // 3600000000 microseconds are exactly one hour and still allowed; one more is refused. The
    // last three values are the largest signed 64-bit number, the one after it and the largest
    // unsigned one, where a careless conversion would turn negative.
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
        // The accepted case ends here; opening it for a replay is not what is tested.
        if (!c.refused) continue;
        EXPECT_EQ(error.rfind("line 2: \"us\" is longer than any call takes", 0), 0u) << error;

        const std::string recording = FreshTestPath("record_", "edited.jsonl");
        WriteFile(recording, text);
        VirtualClock clock;
        // Real time is asked for because that is where a recorded time would be waited out. The
        // refusal comes when the file is read, so the test itself does not wait.
        EXPECT_EQ(Emulator::FromText("replay=" + recording + ";clock=real", clock, &error),
                  nullptr);
        EXPECT_NE(error.find("is not a recording: line 2: \"us\""), std::string::npos) << error;
    }
}

TEST(RecordingReader, AReplayOfABadFileIsRefusedBeforeTheRunNamingTheKey) {
    const std::string bad = FreshTestPath("record_", "bad.jsonl");
    // A single broken line without a line end counts as a cut with no whole call before it, so the
    // file is refused. The second path is never written and stands for a file that does not exist.
    WriteFile(bad, "{\"op\":\"open\",\"path\":\"x\",\"ok\":tru");
    const std::string missing = FreshTestPath("record_", "missing.jsonl");
    for (const std::string& path : {bad, missing}) {
        VirtualClock clock;
        std::string error;
        EXPECT_EQ(Emulator::FromText("replay=" + path, clock, &error), nullptr);
        EXPECT_EQ(error.rfind("TAVRIN_EMU: key 'replay': ", 0), 0u) << error;
        // The message has to name the file as well as the key, since the path is what the user
        // needs to correct.
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

TEST(RecordingReader, ReplayMixesWithTheClockAndLockAlone) {
    Scenario scenario;
    std::string error;
    // Parsing looks at the text alone; no recording is written at this path for the test.
    EXPECT_TRUE(ParseScenario("replay=/tmp/r.jsonl;clock=real;lock=tavrin-mix", &scenario, &error))
        << error;
    EXPECT_EQ(scenario.replayPath, "/tmp/r.jsonl");
    EXPECT_EQ(scenario.clock, ClockMode::Real);
    EXPECT_EQ(scenario.lock, "tavrin-mix");
    Scenario again;
    // Writes the scenario out and parses it again: the two must be equal, so a key lost or changed
    // by FormatScenario would be found here.
    EXPECT_TRUE(ParseScenario(FormatScenario(scenario), &again, &error)) << error;
    EXPECT_EQ(again, scenario);
    // Each of these keys sets up or watches the emulated device, which a replay does not have.
    // They stand ahead of 'replay' in the text, so the refusal cannot depend on 'replay' being
    // read first.
    for (const char* other : {"firmware=01001B58", "trace=/tmp/t", "state=/tmp/s", "fail=data@3"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(ParseScenario(std::string(other) + ";replay=/tmp/r.jsonl", &scenario, &error));
        EXPECT_NE(error.find("key 'replay' does not mix with key '"), std::string::npos) << error;
        EXPECT_NE(error.find("(the recording is the device; only clock and lock may go with it)"),
                  std::string::npos)
            << error;
    }
}

TEST(RecordingReplay, ClockRealTakesTheRecordedTimes) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    // 30,000 and 20,000 microseconds, so 50 ms together. The wait was asked for with 5,000 ms, so
    // the time taken shows which of the two numbers the replay uses.
    WriteFile(recording,
              "{\"op\":\"sleep\",\"ms\":5000,\"us\":30000}\n"
              "{\"op\":\"open\",\"path\":\"x\",\"ok\":false,\"us\":20000}\n");
    VirtualClock unused;
    std::string error;
    for (const bool real : {false, true}) {
        auto emulator = Emulator::FromText("replay=" + recording + (real ? ";clock=real" : ""),
                                           unused, &error);
        ASSERT_NE(emulator, nullptr) << error;
        // A steady clock, so a change of the system's time during the test cannot spoil the
        // difference.
        const auto start = std::chrono::steady_clock::now();
        emulator->clock().Sleep(5000);
        EXPECT_EQ(emulator->io().Open("x"), kInvalidHandle);
        const auto took = std::chrono::steady_clock::now() - start;
        std::string message;
        EXPECT_TRUE(emulator->replay()->Finish(&message)) << message;
        if (real) {
            // Only the lower bound is checked, as a busy machine may take any amount longer.
            EXPECT_GE(took, std::chrono::milliseconds(50)) << "the recorded 30 + 20 ms";
            // The clock handed to FromText is left alone: the program's 5,000 ms must not be
            // waited on top of the recorded 30.
            EXPECT_TRUE(unused.Sleeps().empty());
        } else {
            // Without clock=real the replay notes the length asked for, not the recorded time, and
            // nothing is really waited. The braces make a list with the single element 5000 and
            // not one of 5,000 zeros.
            EXPECT_EQ(emulator->ownVirtualClock()->Sleeps(), std::vector<std::uint32_t>{5000});
        }
    }
}

}  // namespace
}  // namespace tavrin
