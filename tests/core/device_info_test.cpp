// Decoding the device-information replies, and the replies that must not be
// taken for information.
#include <cstring>
#include <string>
#include <vector>

#include "core/device_fixture.h"

namespace tavrin {
namespace {

using Messages = std::vector<std::string>;
using DeviceInfoTest = DeviceTest;

// Every field gets a non-zero value, so a test can tell a field that was left alone from one that
// was cleared as well as from one that was filled. Tests pass this to GetDeviceInfo in place of a
// fresh object, whose zeros would hide a missing clear.
DeviceInfo Preset() {
    DeviceInfo info;
    info.ProductId = 0x1111;
    info.FirmwareVersion = 0x22222222;
    info.AuxValue = 0x3333;
    std::strcpy(info.InfoText, "before");
    return info;
}

// Builds a second Preset to compare with, so the two must stay the same function. The text is
// compared up to its terminator only; bytes behind "before" are not looked at.
void ExpectUnchanged(const DeviceInfo& info) {
    const DeviceInfo preset = Preset();
    EXPECT_EQ(info.ProductId, preset.ProductId);
    EXPECT_EQ(info.FirmwareVersion, preset.FirmwareVersion);
    EXPECT_EQ(info.AuxValue, preset.AuxValue);
    EXPECT_STREQ(info.InfoText, preset.InfoText);
}

// The request that the legacy driver gets: a record of 132 bytes that gives its own size in the
// first word and, at byte 8, the 116 bytes that follow a 16-byte head (132 - 16). All else is
// zero.
Bytes LegacyInfoInput() {
    Bytes record(132, 0);
    wire::PutU32(&record[0], 132);
    wire::PutU32(&record[8], 116);
    return record;
}

// Compares all 32 text bytes, since a string comparison would stop at the first zero and miss
// leftovers behind it.
TEST(DeviceInfoRecord, StartsZeroFilled) {
    const DeviceInfo info;
    EXPECT_EQ(info.ProductId, 0u);
    EXPECT_EQ(info.FirmwareVersion, 0u);
    EXPECT_EQ(info.AuxValue, 0u);
    EXPECT_EQ(Bytes(info.InfoText, info.InfoText + 32), Bytes(32, 0));
}

TEST_F(DeviceInfoTest, LegacyReplyFieldsAndTextCutAt31) {
    OpenLegacy();
    Bytes reply(132, 0xEE);  // bytes that are not read hold noise
    wire::PutU32(&reply[28], 0x7A01);
    wire::PutU32(&reply[36], 0x01031B59);
    wire::PutU32(&reply[40], 0xCAFEF00D);
    // All 32 text bytes are letters, with no terminator among them. The alphabet starts again at i
    // = 26, so the last byte is 'F' (31 % 26 = 5). The expected text ends with 'E' at 31
    // characters: the last place in InfoText has to go to the terminator.
    for (int i = 0; i < 32; ++i) reply[68 + i] = static_cast<std::uint8_t>('A' + i % 26);
    io.ExpectControl(kLegacyHandle, 0x2220A0, LegacyInfoInput(), 132).Answer(reply);

    DeviceInfo info = Preset();
    EXPECT_EQ(Shown(device.GetDeviceInfo(&info)), 0);
    EXPECT_EQ(info.ProductId, 0x7A01u);
    EXPECT_EQ(info.FirmwareVersion, 0x01031B59u);
    EXPECT_EQ(info.AuxValue, 0xCAFEF00Du);
    EXPECT_EQ(std::string(info.InfoText), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE");
    EXPECT_EQ(LogMessages(), Messages{});  // the legacy form logs nothing
}

// This reply has no counterpart for AuxValue and InfoText. Both are filled by Preset beforehand,
// so the zeros found afterwards show that the call clears them and does not just skip them.
TEST_F(DeviceInfoTest, AvStreamReplyFieldsAndClearedLegacyOnlyFields) {
    OpenAvStream();
    Bytes reply = FromHex(
        "00 00 00 00  01 7a  ff ff ff ff ff ff ff ff  59 1b 03 01"
        "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff");
    ASSERT_EQ(reply.size(), 38u);
    // A second query, apart from the one OpenAvStream scripted for the discovery. That one was
    // dropped from the records by ResetRecords, which is why Controls()[0] below is this request.
    ExpectFilterQuery(kFilterHandle, reply);

    DeviceInfo info = Preset();
    EXPECT_EQ(Shown(device.GetDeviceInfo(&info)), 0);
    EXPECT_EQ(info.ProductId, 0x7A01u);  // 16 bits, zero-extended past the ff bytes
    EXPECT_EQ(info.FirmwareVersion, 0x01031B59u);
    EXPECT_EQ(info.AuxValue, 0u);
    EXPECT_EQ(Bytes(info.InfoText, info.InfoText + 32), Bytes(32, 0));
    EXPECT_EQ(LogMessages(), Messages{"Has Valid AVStream Handle\n"});
    // A fresh, zeroed area: nothing of an earlier reply can be read back.
    EXPECT_EQ(io.Controls()[0].outputOnEntry, Bytes(38, 0));
}

// One reply that has to be refused. When `ok` is false the request itself fails, and `reply` and
// `bytesReturned` are not used. Otherwise `bytesReturned` may be smaller than `reply`, as in
// StopsBeforeVersion, where 17 of 38 bytes count.
struct RejectedReply {
    const char* name;
    bool ok;
    Bytes reply;
    std::uint32_t bytesReturned;
    bool boxShown;
    Messages log;
};

class DeviceAvInfoRejectTest : public DeviceTest,
                               public ::testing::WithParamInterface<RejectedReply> {};

TEST_P(DeviceAvInfoRejectTest, LeavesInfoAsItWas) {
    const RejectedReply& c = GetParam();
    OpenAvStream();
    // The empty reply only fills the parameter; the branch below sets the real outcome on the same
    // scripted call through the returned reference.
    ScriptedCall& call = ExpectFilterQuery(kFilterHandle, {});
    if (c.ok) {
        call.Answer(c.reply, c.bytesReturned);
    } else {
        call.Fail(kErrorGenFailure);
    }

    DeviceInfo info = Preset();
    EXPECT_EQ(Shown(device.GetDeviceInfo(&info)), -1);
    ExpectUnchanged(info);
    // Only a request that fails has an error to show. A refused status or a short reply also gives
    // -1, but without a notice.
    EXPECT_EQ(notices.size(), c.boxShown ? 1u : 0u);
    EXPECT_EQ(LogMessages(), c.log);
}

// Two lengths are needed at two points: 4 bytes to read the status, then 18 to reach the end of
// the version (14 + 4). StatusOneAlone has just 4 bytes and logs nothing, so a non-zero status
// must be refused before the second length is tested.
const char kShort17[] = "DeviceIoControl 0x2f0003: reply of 17 bytes, 18 needed\n";
const char kShort3[] = "DeviceIoControl 0x2f0003: reply of 3 bytes, 4 needed\n";

INSTANTIATE_TEST_SUITE_P(
    Device, DeviceAvInfoRejectTest,
    ::testing::Values(
        RejectedReply{"StatusOne", true, AvInfoReply(1, 0x7A01, 0x01031B59), 38, false, {}},
        RejectedReply{"StatusOneAlone", true, Words({1}), 4, false, {}},
        RejectedReply{"RequestFailed", false, {}, 0, true, {}},
        RejectedReply{
            "StopsBeforeVersion", true, AvInfoReply(0, 0x7A01, 0x01031B59), 17, false, {kShort17}},
        RejectedReply{"NoStatusWord", true, Bytes{0, 0, 0}, 3, false, {kShort3}}),
    [](const ::testing::TestParamInfo<RejectedReply>& info) { return info.param.name; });

// Only the product and the version are used, so a reply that ends with the
// version (byte 40 of the legacy record, byte 18 of the AVStream reply) is
// whole; what it leaves out stays empty.
struct AcceptedReply {
    const char* name;
    Transport transport;
    std::uint32_t bytesReturned;
    std::uint32_t auxValue;
    const char* text;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AcceptedReply. Without it a failure would print the raw bytes of the struct, pointers included.
void PrintTo(const AcceptedReply& c, std::ostream* os) {
    *os << c.name;
}

class DeviceInfoReplySizeTest : public DeviceTest,
                                public ::testing::WithParamInterface<AcceptedReply> {};

// Runs one body for both transports: each builds a full reply, cuts it to `bytesReturned` and
// expects success. Fields behind the cut must come out empty, neither as Preset left them nor as
// noise.
TEST_P(DeviceInfoReplySizeTest, NeedsOnlyTheBytesUpToTheVersion) {
    const AcceptedReply& c = GetParam();
    const bool legacy = c.transport == Transport::Legacy;
    if (legacy) {
        OpenLegacy();
        Bytes reply(132, 0xEE);
        wire::PutU32(&reply[28], 0x7A01);
        wire::PutU32(&reply[36], 0x01031B59);
        wire::PutU32(&reply[40], 0xCAFEF00D);
        for (int i = 0; i < 32; ++i) reply[68 + i] = static_cast<std::uint8_t>('A' + i % 26);
        io.ExpectControl(kLegacyHandle, 0x2220A0, LegacyInfoInput(), 132)
            .Answer(Bytes(reply.begin(), reply.begin() + c.bytesReturned));
    } else {
        OpenAvStream();
        // AvStream30 returns bytes 18 to 29 as 0xEE; since AuxValue and the text must still be
        // empty, this noise would show if it were read as either.
        Bytes reply(38, 0xEE);
        wire::PutU32(&reply[0], 0);
        wire::PutU16(&reply[4], 0x7A01);
        wire::PutU32(&reply[14], 0x01031B59);
        ExpectFilterQuery(kFilterHandle, Bytes(reply.begin(), reply.begin() + c.bytesReturned));
    }
    DeviceInfo info = Preset();
    EXPECT_EQ(Shown(device.GetDeviceInfo(&info)), 0);
    EXPECT_EQ(info.ProductId, 0x7A01u);
    EXPECT_EQ(info.FirmwareVersion, 0x01031B59u);
    EXPECT_EQ(info.AuxValue, c.auxValue);
    EXPECT_STREQ(info.InfoText, c.text);
    EXPECT_EQ(LogMessages(), legacy ? Messages{} : Messages{"Has Valid AVStream Handle\n"});
}

// The lengths sit on field ends: 40 is the version's (36 + 4), 44 the auxiliary value's (40 + 4),
// and 72 leaves four letters of the text (68 + 4), hence "ABCD". With 132 the text is full and cut
// at 31.
INSTANTIATE_TEST_SUITE_P(
    Device, DeviceInfoReplySizeTest,
    ::testing::Values(AcceptedReply{"Legacy40", Transport::Legacy, 40, 0, ""},
                      AcceptedReply{"Legacy44", Transport::Legacy, 44, 0xCAFEF00D, ""},
                      AcceptedReply{"Legacy72", Transport::Legacy, 72, 0xCAFEF00D, "ABCD"},
                      AcceptedReply{"Legacy132", Transport::Legacy, 132, 0xCAFEF00D,
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE"},
                      AcceptedReply{"AvStream18", Transport::AVStream, 18, 0, ""},
                      AcceptedReply{"AvStream30", Transport::AVStream, 30, 0, ""}),
    [](const ::testing::TestParamInfo<AcceptedReply>& info) { return info.param.name; });

TEST_F(DeviceInfoTest, LegacyFailureAndShortReplyLeaveInfoAsItWas) {
    OpenLegacy();
    // The record is its own reply area: a reply that stops before the version
    // would otherwise be read back as the input words.
    Bytes reply(132, 0);
    wire::PutU32(&reply[28], 0x7A01);
    // One byte less than the 40 that the version needs. The two calls are scripted in the order in
    // which the test makes them: first the short reply, then the failure.
    io.ExpectControl(kLegacyHandle, 0x2220A0, LegacyInfoInput(), 132).Answer(reply, 39);
    io.ExpectControl(kLegacyHandle, 0x2220A0, LegacyInfoInput(), 132).Fail(kErrorGenFailure);

    DeviceInfo info = Preset();
    EXPECT_EQ(Shown(device.GetDeviceInfo(&info)), -1);
    ExpectUnchanged(info);
    EXPECT_TRUE(notices.empty());  // a short reply has no error code to show

    EXPECT_EQ(Shown(device.GetDeviceInfo(&info)), -1);
    ExpectUnchanged(info);
    // Still one after two refusals: it belongs to the failed request. The log is the reverse, with
    // a line for the short reply and none for the failure.
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(LogMessages(), Messages{"DeviceIoControl 0x2220a0: reply of 39 bytes, 40 needed\n"});
}

}  // namespace
}  // namespace tavrin
