// The firmware-upgrade commands: the start's retries and waits, and what each
// command returns, logs and shows when things go wrong.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/device_fixture.h"

namespace tavrin {
namespace {

using Messages = std::vector<std::string>;

// Ends with the same four bytes as kStartLegacy. Both belong to a code size of 1000, so changing
// that size means changing these two, kCodeSizeLine and the calls that pass 1000.
const Bytes kStartAv =
    FromHex("52 48 d4 28 e1 bb 73 44 9b b9 01 7e 97 c3 5f 41 00 00 00 00 02 00 00 00 e8 03 00 00");
const Bytes kStartLegacy = FromHex("e8 03 00 00");  // code size 1000
const char kCodeSizeLine[] = "StartFWUpgrading - codeSize[1000]\n";
const char kStartFailedLine[] = "KVPROPERTY_FWUpgrade_Start failed\n";

// What the start area holds until the device writes it: not ready, no
// preferred chunk size.
const Bytes kStartPreset = FromHex("ff ff ff ff 00 00 00 00");

// One scripted driver reply to a start request. When ok is false the request is refused and the
// other fields play no part.
struct StartAnswer {
    bool ok;
    bool written;  // the two words are written into the reply area
    // 0 and 4 both accept the start and end the retries; any other value that is read leads to a
    // wait and, while tries remain, another request.
    std::uint32_t status0;
    // The preferred chunk size, which StartFWUpgrading hands to its caller for every answer it
    // reads, accepted or not.
    std::uint32_t status1;
    // Kept apart from the written flag, because the legacy path goes by this count while the
    // AVStream path goes by the words themselves.
    std::uint32_t returned;  // bytes the driver reports
};

// The default of 8 is the full reply of two words. A smaller count still writes both words into
// the script's answer but reports fewer bytes.
StartAnswer Ready(std::uint32_t s0, std::uint32_t s1, std::uint32_t returned = 8) {
    return {true, true, s0, s1, returned};
}
StartAnswer Failed() {
    return {false, false, 0, 0, 0};
}
// Succeeds, writing nothing and reporting nothing.
StartAnswer Unwritten() {
    return {true, false, 0, 0, 0};
}

// The words are logged as signed numbers, so the preset 0xFFFFFFFF appears as -1: status[0] = [-1]
// status[1]=[0]. The uneven spacing around the equals signs is part of the expected text.
std::string StatusLine(std::uint32_t s0, std::uint32_t s1) {
    return "KVPROPERTY_FWUpgrade_Start status[0] = [" + std::to_string(static_cast<int>(s0)) +
           "] status[1]=[" + std::to_string(static_cast<int>(s1)) + "]\n";
}

// The number is the attempt that has just been answered, counted from 1. With one second waited
// per attempt it is also the total number of seconds waited so far.
std::string WaitLine(int attempt) {
    return "Wait for any alert sound stop - " + std::to_string(attempt) + " sec\n";
}

// A whole start, from its first request to its return. The number of answers fixes the number of
// requests: the device must send exactly that many.
struct StartCase {
    const char* name;
    Transport transport;
    std::vector<StartAnswer> answers;
    // The last status read when the start ends on an answer, or -1 when a request fails, a legacy
    // reply is short or the status was never written.
    int result;
    std::uint32_t chunk;  // preset 77
    Messages log;
};

class DeviceStartTest : public DeviceTest, public ::testing::WithParamInterface<StartCase> {};

// Scripts one request per answer, makes a single StartFWUpgrading call, then works out from the
// same answers how many waits there should have been.
TEST_P(DeviceStartTest, RetriesWaitsAndReports) {
    const StartCase& c = GetParam();
    const bool av = c.transport == Transport::AVStream;
    if (av) {
        OpenAvStream();
    } else {
        OpenLegacy();
    }
    const OsHandle handle = av ? kFilterHandle : kLegacyHandle;
    std::size_t failures = 0;
    for (const StartAnswer& answer : c.answers) {
        // Every retry must repeat the same input bytes in full; nothing in the request changes
        // from one attempt to the next. The 8 is the size of the two-word reply area.
        ScriptedCall& call =
            io.ExpectControl(handle, av ? 0x2F0003 : 0x222050, av ? kStartAv : kStartLegacy, 8);
        if (answer.ok) {
            // An empty reply leaves the area as the device preset it, while the reported count is
            // passed on as given.
            call.Answer(answer.written ? Words({answer.status0, answer.status1}) : Bytes(),
                        answer.returned);
        } else {
            call.Fail(kErrorGenFailure);
            // Each refused request shows one box, since both openings here are left non-silent. A
            // legacy reply that is too short ends the start as well but shows none, so it isn't
            // counted.
            ++failures;
        }
    }

    // A value that no answer carries, so 77 afterwards means that the call never touched the
    // caller's variable.
    std::uint32_t chunk = 77;
    EXPECT_EQ(Shown(device.StartFWUpgrading(1000, 0, &chunk)), c.result);
    EXPECT_EQ(chunk, c.chunk);
    EXPECT_EQ(LogMessages(), c.log);
    EXPECT_EQ(notices.size(), failures);

    // One second after each not-ready answer (an unwritten one reads as
    // not ready), none after the accepting one.
    std::size_t notReady = 0;
    for (const StartAnswer& answer : c.answers) {
        // A legacy reply under 8 bytes isn't read and ends the start with no wait. In
        // LegacyNoCountIsNoAnswer the full reply 3, 100 costs one wait and the reply with count 0
        // costs none, so one sleep is expected.
        const bool read = answer.ok && (av || answer.returned >= 8);
        // An unwritten area still holds its preset, which is neither 0 nor 4 and therefore counts
        // as not ready.
        const std::uint32_t status0 = answer.written ? answer.status0 : 0xFFFFFFFFu;
        if (read && status0 != 0 && status0 != 4) ++notReady;
    }
    // Checks number and length together. Six not-ready answers give six sleeps of 1000 ms: the
    // wait also follows the last attempt, though no seventh request comes after it.
    EXPECT_EQ(clock.Sleeps(), std::vector<std::uint32_t>(notReady, 1000));
    // The area has to be preset again before every attempt. Otherwise the words of an earlier
    // answer would still be there and would pass for the reply of a retry that the driver never
    // wrote.
    for (const ControlRecord& record : io.Controls()) {
        EXPECT_EQ(record.outputOnEntry, kStartPreset);
    }
}

// The log of a start that uses up its six attempts. The legacy path logs no status line, only the
// waits. The default words match the Ready(1, 64) answers of the two never-ready cases; the
// never-written case passes its presets instead.
Messages SixNotReady(bool av, std::uint32_t s0 = 1, std::uint32_t s1 = 64) {
    Messages log{kCodeSizeLine};
    for (int attempt = 1; attempt <= 6; ++attempt) {
        if (av) log.push_back(StatusLine(s0, s1));
        log.push_back(WaitLine(attempt));
    }
    return log;
}

// The chunk column tells the endings apart. A request that fails leaves the variable alone: 77 if
// it was the first, or the size from the last answer read, such as 20 in AvFailsAtThird. An answer
// that is read replaces it even when not ready, so AvNeverWritten ends with the preset 0 and not
// with 77. A start that runs out of attempts returns its last status, 1 in AvNeverReady. The
// failure line is logged on AVStream only; a short legacy reply logs its own line with the byte
// counts.
INSTANTIATE_TEST_SUITE_P(
    Device, DeviceStartTest,
    ::testing::Values(
        StartCase{"AvFourAtOnce",
                  Transport::AVStream,
                  {Ready(4, 256)},
                  4,
                  256,
                  {kCodeSizeLine, StatusLine(4, 256)}},
        StartCase{"AvThreeThenZero",
                  Transport::AVStream,
                  {Ready(3, 100), Ready(0, 200)},
                  0,
                  200,
                  {kCodeSizeLine, StatusLine(3, 100), WaitLine(1), StatusLine(0, 200)}},
        StartCase{"AvNeverReady", Transport::AVStream, std::vector<StartAnswer>(6, Ready(1, 64)), 1,
                  64, SixNotReady(true)},
        StartCase{"AvFailsAtThird",
                  Transport::AVStream,
                  {Ready(3, 10), Ready(3, 20), Failed()},
                  -1,
                  20,
                  {kCodeSizeLine, StatusLine(3, 10), WaitLine(1), StatusLine(3, 20), WaitLine(2),
                   kStartFailedLine}},
        // The AVStream start is a METHOD_NEITHER SET: its words count as
        // the driver left them, whatever byte count it reports.
        StartCase{"AvWordsWithNoCount",
                  Transport::AVStream,
                  {Ready(4, 256, 0)},
                  4,
                  256,
                  {kCodeSizeLine, StatusLine(4, 256)}},
        StartCase{"AvWordsWithPartCount",
                  Transport::AVStream,
                  {Ready(3, 100, 6), Ready(0, 200, 4)},
                  0,
                  200,
                  {kCodeSizeLine, StatusLine(3, 100), WaitLine(1), StatusLine(0, 200)}},
        // A start the driver never writes reads as not ready: refused after
        // six tries, never taken as accepted.
        StartCase{"AvNeverWritten", Transport::AVStream, std::vector<StartAnswer>(6, Unwritten()),
                  -1, 0, SixNotReady(true, 0xFFFFFFFFu, 0)},
        StartCase{"AvUnwrittenThenReady",
                  Transport::AVStream,
                  {Unwritten(), Ready(0, 0, 0)},
                  0,
                  0,
                  {kCodeSizeLine, StatusLine(0xFFFFFFFFu, 0), WaitLine(1), StatusLine(0, 0)}},
        StartCase{"AvFailsAtFirst",
                  Transport::AVStream,
                  {Failed()},
                  -1,
                  77,
                  {kCodeSizeLine, kStartFailedLine}},
        StartCase{"LegacyThreeThenZero",
                  Transport::Legacy,
                  {Ready(3, 100), Ready(0, 200)},
                  0,
                  200,
                  {kCodeSizeLine, WaitLine(1)}},
        StartCase{"LegacyNeverReady", Transport::Legacy, std::vector<StartAnswer>(6, Ready(1, 64)),
                  1, 64, SixNotReady(false)},
        StartCase{"LegacyFailsAtFirst", Transport::Legacy, {Failed()}, -1, 77, {kCodeSizeLine}},
        // METHOD_BUFFERED copies back only the bytes reported: a short
        // count means the words never arrived.
        StartCase{"LegacyShortCountIsNoAnswer",
                  Transport::Legacy,
                  {Ready(0, 200, 6)},
                  -1,
                  77,
                  {kCodeSizeLine, "DeviceIoControl 0x222050: reply of 6 bytes, 8 needed\n"}},
        StartCase{"LegacyNoCountIsNoAnswer",
                  Transport::Legacy,
                  {Ready(3, 100), Ready(0, 200, 0)},
                  -1,
                  100,
                  {kCodeSizeLine, WaitLine(1),
                   "DeviceIoControl 0x222050: reply of 0 bytes, 8 needed\n"}}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// The wait comes before its line: the line carries a stamp one second later.
TEST_F(DeviceTest, DeviceStartWaitLineFollowsTheWait) {
    OpenAvStream();
    // Status 1 forces exactly one wait, and the 0 that follows ends the start, so the file holds a
    // single wait line to look for.
    io.ExpectControl(kFilterHandle, 0x2F0003, kStartAv, 8).Answer(Words({1, 0}));
    io.ExpectControl(kFilterHandle, 0x2F0003, kStartAv, 8).Answer(Words({0, 0}));
    // Taken before the call, as the reference from which the expected stamp is worked out.
    const LocalTime before = clock.Now();
    std::uint32_t chunk = 0;
    EXPECT_EQ(Shown(device.StartFWUpgrading(1000, 0, &chunk)), 0);

    // The log is stopped before its file is read back, and started again under the same name at
    // the end of the test.
    log.StopLog();
    const std::string contents = files.Contents(kLogName);
    char stamp[32];
    // Only the seconds are raised, with no carry into the minutes, so the clock must start below
    // second 59. The milliseconds have to match exactly, which holds because the scripted wait is
    // a whole second. Ending the text with "] Wait" ties the stamp to the wait line and not to its
    // neighbours.
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d:%03d] Wait", before.hour, before.minute,
                  before.second + 1, before.milliseconds);
    EXPECT_NE(contents.find(stamp), std::string::npos) << contents;
    log.StartLog(kLogName);
}

// ---- failure table ------------------------------------------------------------

using Script = std::function<void(ScriptedKernelIo&, OsHandle)>;
using Command = std::function<CommandResult(CDuvantDevice&)>;

// One command run once on a freshly opened device: the script says what the driver does, and the
// remaining fields say what the caller gets, what is logged and how many boxes appear.
struct FailureCase {
    const char* name;
    Transport transport;
    // Changes only the boxes: the silent rows expect the same result and the same log lines as
    // their non-silent twins.
    bool silent;
    Script script;
    Command command;
    int result;
    Messages log;
    // Also the expected number of questions for the platform's error text, since that text is
    // fetched only when it will be shown.
    std::size_t boxes;
};

class DeviceCommandFailureTest : public DeviceTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

// The script runs after the device is opened, because it needs the handle of the chosen transport,
// and before the command, whose requests it must already cover.
TEST_P(DeviceCommandFailureTest, ResultLogAndBox) {
    const FailureCase& c = GetParam();
    const bool av = c.transport == Transport::AVStream;
    if (av) {
        OpenAvStream(c.silent);
    } else {
        OpenLegacy(c.silent);
    }
    c.script(io, av ? kFilterHandle : kLegacyHandle);
    EXPECT_EQ(Shown(c.command(device)), c.result);
    EXPECT_EQ(LogMessages(), c.log);
    EXPECT_EQ(notices.size(), c.boxes);
    EXPECT_EQ(io.ErrorTextQuestions(), c.boxes);  // none in a silent run
    // No start in this table gets a not-ready answer, and the other commands must not wait at all.
    EXPECT_TRUE(clock.Sleeps().empty());
}

// The legacy request sends exactly these three bytes as its input; the AVStream one carries them
// inside kDataAv.
const std::uint8_t kChunk[3] = {1, 2, 3};
// The request for kChunk with type 0. The three chunk bytes are followed by one more zero byte,
// which the device has to send too, as the whole input is compared.
const Bytes kDataAv = FromHex(
    "52 48 d4 28 e1 bb 73 44 9b b9 01 7e 97 c3 5f 41 02 00 00 00 02 00 00 00"
    "03 00 00 00 01 02 03 00");
const Bytes kCompleteAv =
    FromHex("52 48 d4 28 e1 bb 73 44 9b b9 01 7e 97 c3 5f 41 01 00 00 00 02 00 00 00");

// Builds the script for one refused request. The lambda captures by value because it runs inside
// the test, long after this call and its parameters are gone.
Script FailWith(std::uint32_t code, Bytes input, std::uint32_t outputSize) {
    return [=](ScriptedKernelIo& io, OsHandle h) {
        io.ExpectControl(h, code, input, outputSize).Fail(kErrorGenFailure);
    };
}
// Builds the script for one completed request. Reply and count are separate so that a case can
// write the word and still report 0 or 2 bytes for it.
Script AnswerWith(std::uint32_t code, Bytes input, std::uint32_t outputSize, Bytes reply,
                  std::uint32_t count) {
    return [=](ScriptedKernelIo& io, OsHandle h) {
        io.ExpectControl(h, code, input, outputSize).Answer(reply, count);
    };
}
// For calls that must be turned away before anything reaches the driver, such as an unsupported
// type or a buffer that can't be obtained. A request sent anyway would have no scripted answer.
Script NoRequest() {
    return [](ScriptedKernelIo&, OsHandle) {};
}

// Fixes the code size at the 1000 that kStartAv and kStartLegacy contain and drops the chunk size,
// so the rows vary only the type.
CommandResult Start(CDuvantDevice& d, std::int32_t type) {
    std::uint32_t chunk = 0;
    return d.StartFWUpgrading(1000, type, &chunk);
}

// The commands treat the status word differently. WriteFWData returns it unchanged, so 7 stays 7
// and 0x80000001 comes back as a negative number. CompleteFWUpgrading returns 0 once the request
// completes, even with status 5, which only its log line shows. The type is checked on AVStream
// alone: 2 fails there with no request sent, while the legacy start and stop ignore it. Sizes are
// logged as signed numbers, so 0xFFFFFFFF prints as -1. AbortFWUpgrading sends the same request on
// both transports, logs nothing and doesn't read its reply.
INSTANTIATE_TEST_SUITE_P(
    Device, DeviceCommandFailureTest,
    ::testing::Values(FailureCase{"AvStartFailed",
                                  Transport::AVStream,
                                  false,
                                  FailWith(0x2F0003, kStartAv, 8),
                                  [](CDuvantDevice& d) { return Start(d, 0); },
                                  -1,
                                  {kCodeSizeLine, kStartFailedLine},
                                  1},
                      FailureCase{"AvStartFailedSilent",
                                  Transport::AVStream,
                                  true,
                                  FailWith(0x2F0003, kStartAv, 8),
                                  [](CDuvantDevice& d) { return Start(d, 0); },
                                  -1,
                                  {kCodeSizeLine, kStartFailedLine},
                                  0},
                      FailureCase{"AvStartBadType",
                                  Transport::AVStream,
                                  false,
                                  NoRequest(),
                                  [](CDuvantDevice& d) { return Start(d, 2); },
                                  -1,
                                  {kCodeSizeLine},
                                  0},
                      FailureCase{"LegacyStartIgnoresType",
                                  Transport::Legacy,
                                  false,
                                  AnswerWith(0x222050, kStartLegacy, 8, Words({0, 0}), 8),
                                  [](CDuvantDevice& d) { return Start(d, 2); },
                                  0,
                                  {kCodeSizeLine},
                                  0},
                      FailureCase{"AvDataBadType",
                                  Transport::AVStream,
                                  false,
                                  NoRequest(),
                                  [](CDuvantDevice& d) { return d.WriteFWData(3, -1, kChunk); },
                                  -1,
                                  {"WriteFWData- 3 size\n", "WriteFWData- 3 size status[-1]\n"},
                                  0},
                      FailureCase{"AvDataFailed",
                                  Transport::AVStream,
                                  false,
                                  FailWith(0x2F0003, kDataAv, 4),
                                  [](CDuvantDevice& d) { return d.WriteFWData(3, 0, kChunk); },
                                  -1,
                                  {"WriteFWData- 3 size\n", "WriteFWData- 3 size status[-1]\n"},
                                  1},
                      FailureCase{"AvDataFailedSilent",
                                  Transport::AVStream,
                                  true,
                                  FailWith(0x2F0003, kDataAv, 4),
                                  [](CDuvantDevice& d) { return d.WriteFWData(3, 0, kChunk); },
                                  -1,
                                  {"WriteFWData- 3 size\n", "WriteFWData- 3 size status[-1]\n"},
                                  0},
                      FailureCase{
                          "AvDataBufferNotObtained",
                          Transport::AVStream,
                          false,
                          NoRequest(),
                          [](CDuvantDevice& d) { return d.WriteFWData(0xFFFFFFFFu, 0, kChunk); },
                          -1,
                          {"WriteFWData- -1 size\n", "WriteFWData- -1 size status[-1]\n"},
                          0},
                      FailureCase{"AvDataRejected",
                                  Transport::AVStream,
                                  false,
                                  AnswerWith(0x2F0003, kDataAv, 4, Words({7}), 4),
                                  [](CDuvantDevice& d) { return d.WriteFWData(3, 0, kChunk); },
                                  7,
                                  {"WriteFWData- 3 size\n", "WriteFWData- 3 size status[7]\n"},
                                  0},
                      // The AVStream data request is a SET: its word counts
                      // as the driver left it, whatever count it reports,
                      // and one it never writes stays -1.
                      FailureCase{"AvDataWordWithNoCount",
                                  Transport::AVStream,
                                  false,
                                  AnswerWith(0x2F0003, kDataAv, 4, Words({0}), 0),
                                  [](CDuvantDevice& d) { return d.WriteFWData(3, 0, kChunk); },
                                  0,
                                  {"WriteFWData- 3 size\n", "WriteFWData- 3 size status[0]\n"},
                                  0},
                      FailureCase{"AvDataRejectedWithPartCount",
                                  Transport::AVStream,
                                  false,
                                  AnswerWith(0x2F0003, kDataAv, 4, Words({7}), 2),
                                  [](CDuvantDevice& d) { return d.WriteFWData(3, 0, kChunk); },
                                  7,
                                  {"WriteFWData- 3 size\n", "WriteFWData- 3 size status[7]\n"},
                                  0},
                      FailureCase{"AvDataNeverWritten",
                                  Transport::AVStream,
                                  false,
                                  AnswerWith(0x2F0003, kDataAv, 4, {}, 0),
                                  [](CDuvantDevice& d) { return d.WriteFWData(3, 0, kChunk); },
                                  -1,
                                  {"WriteFWData- 3 size\n", "WriteFWData- 3 size status[-1]\n"},
                                  0},
                      FailureCase{"LegacyDataFailed",
                                  Transport::Legacy,
                                  false,
                                  FailWith(0x222058, Bytes{1, 2, 3}, 4),
                                  [](CDuvantDevice& d) { return d.WriteFWData(3, 0, kChunk); },
                                  -1,
                                  {},
                                  1},
                      FailureCase{"LegacyDataShortCountIsNoAnswer",
                                  Transport::Legacy,
                                  false,
                                  AnswerWith(0x222058, Bytes{1, 2, 3}, 4, Words({0}), 2),
                                  [](CDuvantDevice& d) { return d.WriteFWData(3, 0, kChunk); },
                                  -1,
                                  {"DeviceIoControl 0x222058: reply of 2 bytes, 4 needed\n"},
                                  0},
                      FailureCase{"LegacyDataRejected",
                                  Transport::Legacy,
                                  false,
                                  AnswerWith(0x222058, Bytes{1, 2, 3}, 4, Words({0x80000001u}), 4),
                                  [](CDuvantDevice& d) { return d.WriteFWData(3, 0, kChunk); },
                                  static_cast<int>(0x80000001u),
                                  {},
                                  0},
                      FailureCase{"AvCompleteFailedNothingWritten",
                                  Transport::AVStream,
                                  false,
                                  FailWith(0x2F0003, kCompleteAv, 4),
                                  [](CDuvantDevice& d) { return d.CompleteFWUpgrading(0); },
                                  -1,
                                  {"KVPROPERTY_FWUpgrade_Stop FAILED status = [1]\n"},
                                  1},
                      FailureCase{"AvCompleteFailedSilent",
                                  Transport::AVStream,
                                  true,
                                  FailWith(0x2F0003, kCompleteAv, 4),
                                  [](CDuvantDevice& d) { return d.CompleteFWUpgrading(0); },
                                  -1,
                                  {"KVPROPERTY_FWUpgrade_Stop FAILED status = [1]\n"},
                                  0},
                      FailureCase{"AvCompleteStatusFiveStillOk",
                                  Transport::AVStream,
                                  false,
                                  AnswerWith(0x2F0003, kCompleteAv, 4, Words({5}), 4),
                                  [](CDuvantDevice& d) { return d.CompleteFWUpgrading(0); },
                                  0,
                                  {"KVPROPERTY_FWUpgrade_Stop OK status = [5]\n"},
                                  0},
                      // A driver may complete the SET reporting no bytes,
                      // or fewer than the word: the completion stands and
                      // the OK line shows the word as the driver left it,
                      // the preset when it wrote nothing.
                      FailureCase{"AvCompleteNothingWrittenStillOk",
                                  Transport::AVStream,
                                  false,
                                  AnswerWith(0x2F0003, kCompleteAv, 4, {}, 0),
                                  [](CDuvantDevice& d) { return d.CompleteFWUpgrading(0); },
                                  0,
                                  {"KVPROPERTY_FWUpgrade_Stop OK status = [1]\n"},
                                  0},
                      FailureCase{"AvCompleteWordWithNoCountStillOk",
                                  Transport::AVStream,
                                  false,
                                  AnswerWith(0x2F0003, kCompleteAv, 4, Words({5}), 0),
                                  [](CDuvantDevice& d) { return d.CompleteFWUpgrading(0); },
                                  0,
                                  {"KVPROPERTY_FWUpgrade_Stop OK status = [5]\n"},
                                  0},
                      FailureCase{"AvCompleteWordWithPartCountStillOk",
                                  Transport::AVStream,
                                  false,
                                  AnswerWith(0x2F0003, kCompleteAv, 4, Words({5}), 2),
                                  [](CDuvantDevice& d) { return d.CompleteFWUpgrading(0); },
                                  0,
                                  {"KVPROPERTY_FWUpgrade_Stop OK status = [5]\n"},
                                  0},
                      FailureCase{"AvCompleteBadType",
                                  Transport::AVStream,
                                  false,
                                  NoRequest(),
                                  [](CDuvantDevice& d) { return d.CompleteFWUpgrading(2); },
                                  -1,
                                  {"Type [2] CompleteFWUpgrading not supported\n"},
                                  0},
                      FailureCase{"LegacyCompleteFailed",
                                  Transport::Legacy,
                                  false,
                                  FailWith(0x222054, {}, 4),
                                  [](CDuvantDevice& d) { return d.CompleteFWUpgrading(0); },
                                  -1,
                                  {},
                                  1},
                      FailureCase{"LegacyCompleteReplyNotRead",
                                  Transport::Legacy,
                                  false,
                                  AnswerWith(0x222054, {}, 4, {}, 0),
                                  [](CDuvantDevice& d) { return d.CompleteFWUpgrading(5); },
                                  0,
                                  {},
                                  0},
                      FailureCase{"AbortFailed",
                                  Transport::AVStream,
                                  false,
                                  FailWith(0x22205C, {}, 4),
                                  [](CDuvantDevice& d) { return d.AbortFWUpgrading(); },
                                  -1,
                                  {},
                                  1},
                      FailureCase{"AbortFailedSilent",
                                  Transport::Legacy,
                                  true,
                                  FailWith(0x22205C, {}, 4),
                                  [](CDuvantDevice& d) { return d.AbortFWUpgrading(); },
                                  -1,
                                  {},
                                  0},
                      FailureCase{"AbortReplyNotRead",
                                  Transport::Legacy,
                                  false,
                                  AnswerWith(0x22205C, {}, 4, {}, 0),
                                  [](CDuvantDevice& d) { return d.AbortFWUpgrading(); },
                                  0,
                                  {},
                                  0}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The status words start from their documented presets, so a request that
// fails without writing reports -1 (data) or 1 (stop).
TEST_F(DeviceTest, DeviceStatusReplyAreasStartFromTheirPresets) {
    OpenAvStream();
    // Both requests succeed here, because the check is on what the reply area held on entry and
    // not on what came back.
    io.ExpectControl(kFilterHandle, 0x2F0003, kDataAv, 4).Answer(Words({0}));
    io.ExpectControl(kFilterHandle, 0x2F0003, kCompleteAv, 4).Answer(Words({0}));
    device.WriteFWData(3, 0, kChunk);
    device.CompleteFWUpgrading(0);
    // Asserted first, since the two records are then read by index; they stand in the order of the
    // calls, data before stop.
    ASSERT_EQ(io.Controls().size(), 2u);
    // The two presets differ: all ones for the data word and 1 for the stop word. They are also
    // what the log shows when the driver writes nothing, status[-1] for data and [1] for the stop.
    EXPECT_EQ(io.Controls()[0].outputOnEntry, Words({0xFFFFFFFFu}));
    EXPECT_EQ(io.Controls()[1].outputOnEntry, Words({1}));
}

}  // namespace
}  // namespace tavrin
