// The recorder: what it writes of each answer, the privacy of the user's
// programs and paths, and a file it cannot write.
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
#include "support/emulated_platform.h"
#include "support/occurrences.h"
#include "support/program_resources.h"
#include "support/scripted_io.h"
#include "support/test_files.h"
#include "support/trace_calls.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Runs the program with the player reported as running, which ends the run early with its own exit
// code, then searches the recording for what it tells of the process list.
TEST(Recorder, HoldsOnlyWhetherThePlayerRanNotTheUsersPrograms) {
    const std::string recording = FreshTestPath("record_", "run.jsonl");
    ASSERT_EQ(RunProgram("firmware=01001B58;lumivox=1", {"/s"}, RecordingTo(recording)).exitCode,
              ResultPlayerRunning);
    const std::string text = ReadFile(recording);
    std::size_t playerSeen = 0;
    // A line counts only if it is a process query that answered true; a missing field falls back
    // to a default that does not count. Queries that answered false may be there too without
    // changing the sum.
    for (const rec::RecordedCall& call : ReadCalls(text))
        if (call.line.value("op", std::string()) == "processes")
            playerSeen += call.line.value("lumivox", false) ? 1 : 0;
    EXPECT_EQ(playerSeen, 1u) << text;
    // The raw text is searched rather than the parsed fields, so a name would be found wherever in
    // the recording it turned up.
    for (const char* name : {"explorer.exe", "svchost.exe", "lumivox2.exe", "LumivoxHelper"})
        EXPECT_EQ(text.find(name), std::string::npos) << name;
}

TEST(Recorder, AFileThatCannotBeWrittenIsLoggedOnceAndChangesNoOutcome) {
    // The test never makes this folder, so the recorder has nowhere to create its file.
    const std::string unwritable = FreshTestPath("record_", "no-such-folder") + "/run.jsonl";
    const RunResult run =
        RunProgram("firmware=01001B58;fail=data@5", {"/s"}, RecordingTo(unwritable));
    // The exit code comes from the emulated data failure, which shows that the recording trouble
    // did not replace the outcome of the run.
    EXPECT_EQ(run.exitCode, ResultWriteFailed);
    EXPECT_EQ(Occurrences(run.log, "Recording - cannot write '" + unwritable + "'"), 1u) << run.log;
    EXPECT_FALSE(fs::exists(unwritable));

    // The same emulator text and arguments without a recording give the log to compare with.
    const RunResult unrecorded = RunProgram("firmware=01001B58;fail=data@5", {"/s"});
    // apart from that one line the run logged what an unrecorded run logs
    std::string withoutNote = run.log;
    const std::size_t note = withoutNote.find("Recording - ");
    ASSERT_NE(note, std::string::npos);
    // Stamps are already stripped, so the note starts its line, and the + 2 takes the "\r\n" as
    // well. With the note at 100 and its line end at 150, 52 characters go, from 100 to 151, and
    // no empty line is left to upset the comparison.
    withoutNote.erase(note, withoutNote.find("\r\n", note) + 2 - note);
    // Sorting makes this a comparison of the same lines in whatever order, with repeated lines
    // still counted.
    EXPECT_EQ(SortedLines(withoutNote), SortedLines(unrecorded.log));
}

// The recording is created by the first call recorded, which a run makes
// only once it holds the single-instance lock: a copy that is refused never
// touches the running copy's file.
TEST(Recorder, ARunThatMakesNoCallLeavesTheFileAlone) {
    const std::string path = FreshTestPath("record_", "kept.jsonl");
    WriteFile(path, "the running copy's recording\n");
    EmulatedPlatform world("");
    ASSERT_NE(world.emulator, nullptr) << world.error;
    const Platform base = world.Base();
    DiagnosticLog& log = world.log;
    {
        Recorder recorder(base, path, log);
        // Constructing the recorder must not open or empty the file; the sleep below is the first
        // call that may.
        EXPECT_EQ(ReadFile(path), "the running copy's recording\n");
        recorder.Get().clock.Sleep(1000);
    }
    // rfind with position 0 can match only at the start, so this is a "starts with" test: the old
    // text is gone, not appended to. The prefix stops before the value of "us", which is not
    // fixed.
    EXPECT_EQ(ReadFile(path).rfind(R"({"op":"sleep","ms":1000,"us":)", 0), 0u) << ReadFile(path);
}

// Paths that can never take a recording are refused before the run, the
// file the run would make tried too; the check leaves every file as it was.
TEST(Recorder, RefusesTheLogsNamesTheReplayedFileAndWhatIsNoFile) {
    // The folder is really made, so it can serve both as a path that is no regular file and as a
    // way to spell other paths differently.
    const std::string folder = FreshTestPath("record_", "folder");
    fs::create_directories(folder);
    const std::string replayed = FreshTestPath("record_", "replayed.jsonl");
    WriteFile(replayed, "{}");
    // This name is never written by the test, so its absence at the end shows that trying the file
    // left nothing behind.
    const std::string fresh = FreshTestPath("record_", "fresh.jsonl");
    const std::string state = FreshTestPath("record_", "tavrin.state");
    WriteFile(state, "01001B58\n");
    const std::string stateName = fs::path(state).filename().string();
    const std::string trace = FreshTestPath("record_", "trace.jsonl");
    WriteFile(trace, "{\"op\":\"close\",\"path\":\"\"}\n");
    const std::string traceLink = folder + "/trace-link.jsonl";  // the trace by another name
    // A hard link is the same file under a name that shares nothing with the first, so comparing
    // path text, even after tidying it, could not tell that the two are one.
    fs::create_hard_link(trace, traceLink);
    struct Case {
        std::string path;
        std::string replay;
        std::string state;
        std::string trace;
        const char* says;  // null: usable
    };
    // Each row gives the path to record to, then the replayed, state and trace files, empty when
    // unused. The second row sets all three and is still usable, as the fresh path is none of
    // them. Rows with "/../" step into the folder and back out, reaching the same file by another
    // spelling. The log names are refused in a subfolder and in other letter case too. The last
    // row has a 306 character name in a folder that exists, so it fails only when the file itself
    // is tried.
    const Case cases[] = {
        {fresh, "", "", "", nullptr},
        {fresh, replayed, state, trace, nullptr},
        {replayed, "", "", "", nullptr},       // an existing file is emptied
        {"fresh.jsonl", "", "", "", nullptr},  // the current folder
        {folder, "", "", "", "is not a regular file"},
        {"Upgrade-20261217-113000.log", "", "", "", "is named as the diagnostic log"},
        {folder + "/upgrade-20261217-113000-2.LOG", "", "", "", "is named as the diagnostic log"},
        {replayed, replayed, "", "", "is the recording being replayed"},
        {folder + "/../" + fs::path(replayed).filename().string(), replayed, "", "",
         "is the recording being replayed"},
        {folder + "/missing/run.jsonl", "", "", "", "is in a folder that does not exist"},
        {replayed + "/run.jsonl", "", "", "", "is in a folder that does not exist"},  // a file's
        {state, "", state, "", "is the emulator's state file"},
        {folder + "/../" + stateName, "", state, "", "is the emulator's state file"},
        {trace, "", "", trace, "is the emulator's trace file"},
        {traceLink, "", state, trace, "is the emulator's trace file"},
        // a folder that is there, and a name no file system takes
        {folder + "/" + std::string(300, 'n') + ".jsonl", "", "", "", "cannot be made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " / " + c.replay + " / " + c.state + " / " + c.trace);
        const std::string problem = RecordingPathProblem(c.path, c.replay, c.state, c.trace);
        // An empty answer means the path can be used; otherwise the message must open with the
        // setting's name and the quoted path, and give the reason somewhere after it.
        if (c.says == nullptr) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_EQ(problem.rfind("TAVRIN_RECORD: '", 0), 0u) << problem;
            EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        }
    }
    // The fresh path was accepted and the replayed file was accepted as a target once, so these
    // checks cover the paths that passed as well as those refused.
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(ReadFile(replayed), "{}");
    EXPECT_EQ(ReadFile(state), "01001B58\n");
    EXPECT_EQ(ReadFile(trace), "{\"op\":\"close\",\"path\":\"\"}\n");
}

// The platform holds references, so comparing addresses shows whether a call would go straight to
// the base or through a recorder.
TEST(Recorder, OffWrapsNothing) {
    EmulatedPlatform world("");
    ASSERT_NE(world.emulator, nullptr) << world.error;
    const Platform base = world.Base();
    DiagnosticLog& log = world.log;
    // Null and the empty string both mean off. The cast gives the two list elements one type,
    // without which the loop would not compile.
    for (const char* off : {static_cast<const char*>(nullptr), ""}) {
        std::unique_ptr<Recorder> recorder;
        const Platform platform = RecordingIfAsked(base, off, log, &recorder);
        EXPECT_EQ(recorder, nullptr);
        EXPECT_EQ(&platform.io, &base.io);
        EXPECT_EQ(&platform.devices, &base.devices);
        EXPECT_EQ(&platform.processes, &base.processes);
        EXPECT_EQ(&platform.clock, &base.clock);
    }
    // This recorder must outlive the platform below, whose device side refers to it.
    std::unique_ptr<Recorder> recorder;
    const std::string path = FreshTestPath("record_", "on.jsonl");
    const Platform platform = RecordingIfAsked(base, path.c_str(), log, &recorder);
    ASSERT_NE(recorder, nullptr);
    EXPECT_NE(&platform.io, &base.io);
    EXPECT_NE(&platform.clock, &base.clock);
    EXPECT_EQ(&platform.ui, &base.ui) << "only the device side is wrapped";
    EXPECT_EQ(&platform.logFiles, &base.logFiles);
}

// Makes one call after another through the recorder, checking the answers as the caller sees them,
// then matches the file line by line: the order of calls in the block fixes the indexes in the
// table.
TEST(Recorder, PassesEveryAnswerThroughAndWritesWhatCameBack) {
    EmulatedPlatform world("transport=both");
    ASSERT_NE(world.emulator, nullptr) << world.error;
    const Platform base = world.Base();
    DiagnosticLog& log = world.log;
    const std::string path = FreshTestPath("record_", "calls.jsonl");
    {
        Recorder recorder(base, path, log);
        DeviceSide& p = recorder.Get();
        const OsHandle handle = p.io.Open("\\\\.\\oxusb");
        ASSERT_NE(handle, kInvalidHandle);
        std::uint8_t reply[8] = {};
        const std::uint8_t size[4] = {4, 0, 0, 0};
        const IoResult start = p.io.Control(handle, 0x222050, size, 4, reply, 8);
        // An invalid handle belongs to no opened path, so this failed call is recorded with an
        // empty path, error 6 and no reply bytes.
        const IoResult bad = p.io.Control(kInvalidHandle, 0x222054, nullptr, 0, reply, 4);
        EXPECT_FALSE(bad.ok);
        // Only the left side goes through the recorder; the right side asks the emulator directly,
        // so the pair adds one error_text line, not two.
        EXPECT_EQ(p.io.ErrorText(bad.error), world.emulator->io().ErrorText(bad.error));
        p.io.Close(handle);
        p.clock.Sleep(1000);
        // The walk is declared after the recorder, so it is destroyed first at the end of the
        // block, and that is what writes the closing walk_end line.
        auto walk = p.devices.OpenDeviceWalk(Guid{});
        ASSERT_NE(walk, nullptr);
        std::uint32_t devInst = 0;
        ASSERT_TRUE(walk->EnumDevice(2, &devInst));
        char ids[256] = {};
        walk->ReadHardwareIds(devInst, ids, sizeof ids);
        EXPECT_EQ(std::string(ids).rfind("USB\\VID_", 0), 0u);
        // The marker shows whether the buffer was touched. The same question with room for 256
        // bytes succeeded, so the size alone makes this one fail, and it is recorded with null
        // ids.
        char small[8] = {'x'};
        walk->ReadHardwareIds(devInst, small, sizeof small);  // does not fit: left as it was
        EXPECT_EQ(small[0], 'x');
        EXPECT_TRUE(start.ok);
    }
    // The file is read only after the block has ended, when the walk and the recorder are gone and
    // the last line is written.
    const std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 11u) << ReadFile(path);
    // Each prefix ends at "us", leaving out the elapsed time. Bytes are written as two hex digits
    // each in memory order, so the input 4, 0, 0, 0 becomes "04000000". Index 8 is missing here
    // because its line is checked separately below.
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
    // The ids are recorded as hex digits, and only the first 16 digits, eight bytes, are compared.
    EXPECT_EQ(lines[8].rfind(R"({"op":"hardware_ids","walk":1,"dev_inst":258,"size":256,"ids":")"
                             "5553425c5649445f",
                             0),
              0u)
        << lines[8];
    std::vector<rec::RecordedCall> calls;
    std::string error;
    // The reader must accept the whole file as well, so the writer and the reader are held to one
    // format.
    EXPECT_TRUE(rec::ReadRecording(ReadFile(path), &calls, &error)) << error;
}

// A reply shorter than its area is recorded as the bytes returned, not the
// area, and the words the driver wrote past them beside it: a replay hands
// back exactly what the driver gave.
TEST(Recorder, AShortReplyIsRecordedAsTheBytesReturnedBesideTheAreaAsWritten) {
    EmulatedPlatform world("");
    ASSERT_NE(world.emulator, nullptr) << world.error;
    constexpr OsHandle kHandle = 0x10;
    constexpr std::uint32_t kInfoCode = 0x2220A0;
    Bytes record(132, 0);
    record[0] = 132;
    record[8] = 116;
    Bytes reply(132, 0xEE);  // the driver writes the whole area but returns 40 bytes of it
    // The first 40 bytes count from 0 to 39 and the other 92 stay 0xEE, so a recording cut at the
    // wrong place or shifted would not match.
    for (std::size_t i = 0; i < 40; ++i) reply[i] = static_cast<std::uint8_t>(i);
    // Only the device I/O is scripted, to give exact control over the returned length; the clock,
    // devices and processes still come from the emulator.
    ScriptedKernelIo io;
    io.ExpectOpen("\\\\.\\oxusb", kHandle);
    io.ExpectControl(kHandle, kInfoCode, record, 132).Answer(reply, 40);
    io.ExpectClose(kHandle);
    Emulator& emulator = *world.emulator;
    const Platform base{{emulator.clock(), io, emulator.devices(), emulator.processes()},
                        world.Host()};
    DiagnosticLog& log = world.log;
    const std::string path = FreshTestPath("record_", "short.jsonl");
    {
        Recorder recorder(base, path, log);
        DeviceSide& p = recorder.Get();
        const OsHandle handle = p.io.Open("\\\\.\\oxusb");
        // one area is both the input and the reply, as the program passes it
        Bytes area = record;
        // The call overwrites its own input, so whatever needs the input bytes has to take them
        // before the driver answers.
        const IoResult result = p.io.Control(handle, kInfoCode, area.data(), 132, area.data(), 132);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.bytesReturned, 40u);
        p.io.Close(handle);
    }
    std::vector<rec::RecordedCall> calls;
    std::string error;
    ASSERT_TRUE(rec::ReadRecording(ReadFile(path), &calls, &error)) << error;
    // Open, control and close give one line each, so the control call is at index 1.
    ASSERT_EQ(calls.size(), 3u);
    const rec::Json& line = calls[1].line;
    EXPECT_EQ(rec::Number(line, "returned"), 40u);
    // The same reply is expected at two lengths: "out" has the 40 returned bytes, 80 hex digits,
    // and "area" all 132, 264 digits, including those the returned count leaves out.
    EXPECT_EQ(line.value("out", std::string()), rec::HexBytes(reply.data(), 40));
    EXPECT_EQ(line.value("area", std::string()), rec::HexBytes(reply.data(), 132));
}

}  // namespace
}  // namespace tavrin
