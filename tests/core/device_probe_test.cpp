// The driver status probe: hardware-ID matching, the problem-code table, the
// last-match rule, and lists that are not what they should be.
#include <set>
#include <string>
#include <vector>

#include "core/device_fixture.h"
#include "device/hardware_ids.h"

namespace tavrin {
namespace {

using Messages = std::vector<std::string>;

constexpr std::uint32_t kLoaded = 0x2;     // DN_DRIVER_LOADED
constexpr std::uint32_t kProblem = 0x400;  // DN_HAS_PROBLEM
// Both strings must occur in the same hardware ID, in either order and in any letter case; the
// cases of DeviceProbeMatchTest pin this down.
const char kText[] = "USB\\VID_0D8C&PID_7A01";
const char kTag[] = "MI_00";
const char kLoadedLine[] = "Driver Loaded!\n";
const char kNotLoadedLine[] = "Driver Not Loaded!\n";

// The audio interface of the device, as the device manager lists it.
std::string AudioIds() {
    // Both strings match, so one device can have its status read twice. Tests rely on this when
    // they count the reads to see whether the probe went on to the second string.
    return MultiString({"USB\\VID_0D8C&PID_7A01&REV_0100&MI_00", "USB\\VID_0D8C&PID_7A01&MI_00"});
}

// Puts the arguments in the order of ScriptedDevice, where `statusOk` comes before the status.
// Passing false for it scripts a device whose status cannot be read.
ScriptedDevice Node(std::uint32_t devInst, std::string ids, std::uint32_t status,
                    std::uint32_t problem = 0, bool statusOk = true) {
    return ScriptedDevice{devInst, std::move(ids), statusOk, status, problem};
}

class DeviceProbeTest : public DeviceTest {
  protected:
    int Probe() { return device.IsDriverLoaded(kText, kTag); }
};

TEST_F(DeviceProbeTest, LoadedWithoutProblemAnswersAtTheFirstString) {
    // Device 1 matches nothing, so its status is not read. Device 2 is loaded without a problem
    // and ends the walk at its first string, which leaves a single read. Device 3 would turn the
    // answer into 0 if the walk went on.
    db.devices = {Node(1, MultiString({"PCI\\VEN_8086"}), kLoaded), Node(2, AudioIds(), kLoaded),
                  Node(3, AudioIds(), kProblem, 10)};  // never reached
    EXPECT_EQ(Probe(), 1);
    EXPECT_EQ(db.statusReads, std::vector<std::uint32_t>{2});
    EXPECT_EQ(LogMessages(), Messages{kLoadedLine});
    ASSERT_EQ(db.walkClasses.size(), 1u);
    EXPECT_TRUE(SameGuid(db.walkClasses[0], wire::kMediaClass));
    EXPECT_EQ(db.liveWalks, 0);  // libraries released on the early return too
}

struct MatchCase {
    const char* name;
    std::string ids;
    bool matches;
};

class DeviceProbeMatchTest : public DeviceProbeTest,
                             public ::testing::WithParamInterface<MatchCase> {};

// The number of status reads tells a list that did not match from one that matched but was judged
// not loaded; the answer is 0 in both cases. A match gives exactly one read because a loaded
// device ends the walk.
TEST_P(DeviceProbeMatchTest, MatchesOnlyTheFirstInterface) {
    db.devices = {Node(5, GetParam().ids, kLoaded)};
    EXPECT_EQ(Probe(), GetParam().matches ? 1 : 0);
    EXPECT_EQ(db.statusReads.size(), GetParam().matches ? 1u : 0u);
}

// The probe reads a list into a buffer of 256 bytes. UnterminatedFullBuffer fills it exactly, 229
// letters and the 27 characters of the ID, and still matches. TooLongForTheBuffer has a matching
// ID as well, but behind 300 letters, so the list does not fit and counts as no match.
INSTANTIATE_TEST_SUITE_P(
    Device, DeviceProbeMatchTest,
    ::testing::Values(
        MatchCase{"AudioInterface", AudioIds(), true},
        MatchCase{"ParentDevice",
                  MultiString({"USB\\VID_0D8C&PID_7A01&REV_0100", "USB\\VID_0D8C&PID_7A01"}),
                  false},
        MatchCase{"SecondInterface", MultiString({"USB\\VID_0D8C&PID_7A01&MI_01"}), false},
        MatchCase{"LowerCase", MultiString({"usb\\vid_0d8c&pid_7a01&mi_00"}), true},
        MatchCase{"TagBeforeText", MultiString({"MI_00 USB\\VID_0D8C&PID_7A01"}), true},
        MatchCase{"OtherProduct", MultiString({"USB\\VID_0D8C&PID_7A02&MI_00"}), false},
        MatchCase{"AfterAnotherString",
                  MultiString({"USB\\CLASS_01", "USB\\VID_0D8C&PID_7A01&MI_00"}), true},
        MatchCase{"EmptyList", std::string(2, '\0'), false},
        MatchCase{"TooLongForTheBuffer",  // not read at all
                  MultiString({std::string(300, 'X'), "USB\\VID_0D8C&PID_7A01&MI_00"}), false},
        // 256 bytes with no zero at all: the walk stops at the buffer's end.
        MatchCase{"UnterminatedFullBuffer",
                  std::string(256 - 27, 'Z') + "USB\\VID_0D8C&PID_7A01&MI_00", true}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

TEST_F(DeviceProbeTest, ProblemCodeTable) {
    // Codes in neither set, such as 0 and 4, also answer 0 but log nothing. That makes three
    // outcomes to check, not two.
    const std::set<std::uint32_t> loaded = {2, 8, 14, 22, 23, 29};
    const std::set<std::uint32_t> notLoaded = {1, 3, 6, 9, 10, 12, 24, 28, 30};
    for (std::uint32_t problem = 0; problem <= 40; ++problem) {
        SCOPED_TRACE(problem);
        // The loaded bit is set as well, so the problem code has to win over it: code 10 answers 0
        // although the driver counts as loaded, while 22 answers 1 by the table.
        db.devices = {Node(9, AudioIds(), kProblem | kLoaded, problem)};
        const bool isLoaded = loaded.count(problem) != 0;
        const bool isNotLoaded = notLoaded.count(problem) != 0;
        EXPECT_EQ(Probe(), isLoaded ? 1 : 0);
        Messages expected;
        if (isLoaded) expected = {kLoadedLine};
        if (isNotLoaded) expected = {kNotLoadedLine};
        EXPECT_EQ(LogMessages(), expected);
        // A problem settles the device: its second matching string is not read.
        EXPECT_EQ(db.statusReads.size(), 1u);
        // ResetRecords covers the log and the I/O records but not the database. Without this line
        // the second pass would count two reads.
        db.statusReads.clear();
        ResetRecords();
    }
}

// `statusReads` lists the device of each status read in order, so a device appears twice when both
// of its strings were tried.
struct LastMatchCase {
    const char* name;
    std::vector<ScriptedDevice> devices;
    int result;
    Messages log;
    std::vector<std::uint32_t> statusReads;
};

class DeviceProbeLastMatchTest : public DeviceProbeTest,
                                 public ::testing::WithParamInterface<LastMatchCase> {};

// Result, log and reads are checked apart because they can differ: an answer may fall back to 0
// without a log line, so the last line logged does not always agree with the result.
TEST_P(DeviceProbeLastMatchTest, LastMatchingIdDecides) {
    db.devices = GetParam().devices;
    EXPECT_EQ(Probe(), GetParam().result);
    EXPECT_EQ(LogMessages(), GetParam().log);
    EXPECT_EQ(db.statusReads, GetParam().statusReads);
}

// A device that is loaded without a problem ends the walk; after any other match the walk goes on
// and a later match replaces the answer. In DisabledThenUnreadableStatus, code 22 gives 1, then
// both reads of device 2 fail and leave 0, with only the first line logged. A device that does not
// match leaves the answer alone, as DisabledThenNoMatch shows with 1.
INSTANTIATE_TEST_SUITE_P(
    Device, DeviceProbeLastMatchTest,
    ::testing::Values(
        LastMatchCase{"DisabledThenFailedStart",
                      {Node(1, AudioIds(), kProblem, 22), Node(2, AudioIds(), kProblem, 10)},
                      0,
                      {kLoadedLine, kNotLoadedLine},
                      {1, 2}},
        LastMatchCase{"FailedStartThenDisabled",
                      {Node(1, AudioIds(), kProblem, 10), Node(2, AudioIds(), kProblem, 22)},
                      1,
                      {kNotLoadedLine, kLoadedLine},
                      {1, 2}},
        LastMatchCase{"DisabledThenUnreadableStatus",
                      {Node(1, AudioIds(), kProblem, 22), Node(2, AudioIds(), 0, 0, false)},
                      0,
                      {kLoadedLine},
                      {1, 2, 2}},  // a failed read passes over one string only
        LastMatchCase{"DisabledThenUnlistedProblem",
                      {Node(1, AudioIds(), kProblem, 22), Node(2, AudioIds(), kProblem, 4)},
                      0,
                      {kLoadedLine},
                      {1, 2}},
        LastMatchCase{"DisabledThenNotLoadedNoProblem",
                      {Node(1, AudioIds(), kProblem, 22), Node(2, AudioIds(), 0)},
                      0,
                      {kLoadedLine},
                      {1, 2}},
        LastMatchCase{"NotLoadedThenLoaded",
                      {Node(1, AudioIds(), 0), Node(2, AudioIds(), kLoaded)},
                      1,
                      {kLoadedLine},
                      {1, 2}},
        LastMatchCase{"DisabledThenNoMatch",
                      {Node(1, AudioIds(), kProblem, 22),
                       Node(2, MultiString({"USB\\VID_0D8C&PID_7A01"}), kLoaded)},
                      1,
                      {kLoadedLine},
                      {1}},
        LastMatchCase{
            "NothingMatches", {Node(1, MultiString({"HDAUDIO\\FUNC_01"}), kLoaded)}, 0, {}, {}}),
    [](const ::testing::TestParamInfo<LastMatchCase>& info) { return info.param.name; });

// The buffer is cleared per device: a device whose list cannot be read must
// not be judged by the previous device's list.
TEST_F(DeviceProbeTest, UnreadableListDoesNotReuseThePreviousOne) {
    // The second list is one byte longer than the 256-byte buffer. Were the first list still
    // there, device 2 would match by it, its code 10 would turn the answer into 0, and a second
    // status read would appear.
    db.devices = {Node(1, AudioIds(), kProblem, 22), Node(2, std::string(257, 'A'), kProblem, 10)};
    EXPECT_EQ(Probe(), 1);
    EXPECT_EQ(db.statusReads, std::vector<std::uint32_t>{1});
}

TEST_F(DeviceProbeTest, NoWalkOrNoDevicesAnswersZeroQuietly) {
    db.walkAvailable = false;  // a library or a procedure missing
    EXPECT_EQ(Probe(), 0);
    db.walkAvailable = true;
    // The walk now starts but finds nothing. Both ways must release what they took, which
    // `liveWalks` checks for the two calls together.
    db.devices.clear();
    EXPECT_EQ(Probe(), 0);
    EXPECT_EQ(db.liveWalks, 0);
    EXPECT_EQ(LogMessages(), Messages{});
}

// The probe asks the device database and not the opened driver, so it must send no control request
// and leave the handle as it is.
TEST_F(DeviceProbeTest, WorksOnAnOpenObjectWithoutTouchingIt) {
    OpenLegacy();
    db.devices = {Node(1, AudioIds(), kLoaded)};
    EXPECT_EQ(Probe(), 1);
    EXPECT_EQ(device.Handle(), kLegacyHandle);
    EXPECT_TRUE(io.Controls().empty());
}

struct SplitCase {
    const char* name;
    std::string buffer;
    std::vector<std::string> ids;
};

class DeviceHardwareIdsTest : public ::testing::TestWithParam<SplitCase> {};

// Also covers a size of zero, where `exact` is empty and its data pointer may be null, so the size
// has to be tested before the first byte is read.
TEST_P(DeviceHardwareIdsTest, SplitsWithinTheBuffer) {
    const std::string& buffer = GetParam().buffer;
    // A copy of exactly the buffer's size: a read past it is caught by ASan.
    std::vector<char> exact(buffer.begin(), buffer.end());
    EXPECT_EQ(SplitHardwareIds(exact.data(), exact.size()), GetParam().ids);
}

// The lengths are given because a std::string made from the bare literal would end at its first
// zero: "AB\0CD\0\0" would shrink to "AB". Each count must match its literal without the
// terminator that the compiler adds.
INSTANTIATE_TEST_SUITE_P(
    Device, DeviceHardwareIdsTest,
    ::testing::Values(SplitCase{"Two", std::string("AB\0CD\0\0", 7), {"AB", "CD"}},
                      SplitCase{"Empty", std::string("\0\0", 2), {}},
                      SplitCase{"NoBytes", std::string(), {}},
                      SplitCase{"NoFinalEmptyString", std::string("AB\0CD\0", 6), {"AB", "CD"}},
                      SplitCase{"LastStringUnterminated", std::string("AB\0CD", 5), {"AB", "CD"}},
                      SplitCase{"StopsAtFirstEmpty", std::string("AB\0\0CD\0\0", 8), {"AB"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// The byte 0xE9 lies outside ASCII and must come through as it is; a conversion that follows the
// locale could change it.
TEST(DeviceHardwareIds, UpperCasesAsciiOnly) {
    EXPECT_EQ(ToUpperAscii("usb\\vid_0d8c&mi_00\xe9"), "USB\\VID_0D8C&MI_00\xe9");
}

}  // namespace
}  // namespace tavrin
