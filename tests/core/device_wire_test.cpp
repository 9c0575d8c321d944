// The exact bytes of every request on both transports.
#include <functional>
#include <string>
#include <vector>

#include "core/device_fixture.h"

namespace tavrin {
namespace {

// One command and the single request it must send. The command returns nothing, so these cases
// judge the bytes sent and not the command's result. `input` is a bare pointer, so the text behind
// it has to outlive the case.
struct WireCase {
    const char* name;
    Transport transport;
    std::function<void(CDuvantDevice&)> command;
    std::uint32_t code;
    const char* input;  // hex
    std::uint32_t outputSize;
    Bytes reply;  // enough for the command to finish after one request
};

// Property-set GUIDs and headers as they travel.
#define TYPE0_SET "52 48 d4 28 e1 bb 73 44 9b b9 01 7e 97 c3 5f 41"
// These are macros so that the compiler can join them with the literals next to them. In a request
// the 16 bytes of the set are followed by a word for the property Id and one for the flags, a
// 24-byte header in all.
#define TYPE1_SET "ed cf 27 4b 70 c3 35 4c 9e 6d 2e c3 37 a4 08 34"
#define INFO_SET "11 05 bd c4 a0 c3 7c 40 a0 8b eb 2c fb 84 3e 9f"
// KSPROPERTY_TYPE_SET, in the place where the information request has 1 for a GET.
#define SET_FLAG "02 00 00 00"

// The record of LegacyInfoInput written out as bytes: 0x84 is 132, 0x74 is 116, and 16 + 116 bytes
// make up the 132. It is a named constant because its WireCase keeps only the c_str() pointer; a
// temporary would leave that dangling.
const std::string kLegacyInfoRecordHex =
    "84 00 00 00 00 00 00 00 74 00 00 00 00 00 00 00" + ToHex(Bytes(116, 0));

// Shows a case by its name; the raw bytes of a std::function and of pointers would tell a reader
// nothing.
void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceWireTest : public DeviceTest, public ::testing::WithParamInterface<WireCase> {};

// Opens the object on the transport of the case, scripts the one request and runs the command.
// Opening comes first, because it makes scripted calls of its own.
TEST_P(DeviceWireTest, SendsExactBytes) {
    const WireCase& c = GetParam();
    if (c.transport == Transport::Legacy) {
        OpenLegacy();
    } else {
        OpenAvStream();
    }
    const OsHandle handle = c.transport == Transport::Legacy ? kLegacyHandle : kFilterHandle;
    io.ExpectControl(handle, c.code, FromHex(c.input), c.outputSize).Answer(c.reply);
    c.command(device);
    // Catches a command that sends nothing: the scripted request would then still be waiting.
    EXPECT_EQ(io.PendingCalls(), 0u);
}

// Holds one byte more than the 3-byte cases send. 0xDD must not appear there: the legacy request
// ends after 0xCC, and the AVStream request is padded with 00.
const std::uint8_t kChunk[] = {0xAA, 0xBB, 0xCC, 0xDD};

// On the legacy transport each command has its own control code and a bare input. On AVStream the
// start, stop and data commands share 0x2F0003; the firmware type picks the property set and the
// Id picks the command: 0 start, 1 stop, 2 data. Numbers travel low byte first, so 0x00012345
// becomes 45 23 01 00. An empty chunk still sends 32 bytes: 24 of header, 4 of length and 4 of
// padding.
INSTANTIATE_TEST_SUITE_P(
    Device, DeviceWireTest,
    ::testing::Values(
        WireCase{"InfoLegacy", Transport::Legacy,
                 [](CDuvantDevice& d) {
                     DeviceInfo info;
                     d.GetDeviceInfo(&info);
                 },
                 0x2220A0, kLegacyInfoRecordHex.c_str(), 132, Bytes(132, 0)},
        WireCase{"InfoAvStream", Transport::AVStream,
                 [](CDuvantDevice& d) {
                     DeviceInfo info;
                     d.GetDeviceInfo(&info);
                 },
                 0x2F0003, INFO_SET " 00 00 00 00 01 00 00 00", 38, Bytes(38, 0)},
        WireCase{"StartLegacy", Transport::Legacy,
                 [](CDuvantDevice& d) {
                     std::uint32_t chunk = 0;
                     d.StartFWUpgrading(0x00012345, 0, &chunk);
                 },
                 0x222050, "45 23 01 00", 8, Words({0, 0})},
        WireCase{"StartAvStreamType0", Transport::AVStream,
                 [](CDuvantDevice& d) {
                     std::uint32_t chunk = 0;
                     d.StartFWUpgrading(0x00012345, 0, &chunk);
                 },
                 0x2F0003, TYPE0_SET " 00 00 00 00 " SET_FLAG " 45 23 01 00", 8, Words({0, 0})},
        WireCase{"StartAvStreamType1", Transport::AVStream,
                 [](CDuvantDevice& d) {
                     std::uint32_t chunk = 0;
                     d.StartFWUpgrading(0x00012345, 1, &chunk);
                 },
                 0x2F0003, TYPE1_SET " 00 00 00 00 " SET_FLAG " 45 23 01 00", 8, Words({4, 0})},
        WireCase{"DataLegacy3Bytes", Transport::Legacy,
                 [](CDuvantDevice& d) { d.WriteFWData(3, 0, kChunk); }, 0x222058, "aa bb cc", 4,
                 Words({0})},
        WireCase{"DataAvStream3BytesPadded", Transport::AVStream,
                 [](CDuvantDevice& d) { d.WriteFWData(3, 0, kChunk); }, 0x2F0003,
                 TYPE0_SET " 02 00 00 00 " SET_FLAG " 03 00 00 00 aa bb cc 00", 4, Words({0})},
        WireCase{"DataAvStream4BytesExact", Transport::AVStream,
                 [](CDuvantDevice& d) { d.WriteFWData(4, 1, kChunk); }, 0x2F0003,
                 TYPE1_SET " 02 00 00 00 " SET_FLAG " 04 00 00 00 aa bb cc dd", 4, Words({0})},
        WireCase{"DataAvStreamEmpty", Transport::AVStream,
                 [](CDuvantDevice& d) { d.WriteFWData(0, 0, nullptr); }, 0x2F0003,
                 TYPE0_SET " 02 00 00 00 " SET_FLAG " 00 00 00 00 00 00 00 00", 4, Words({0})},
        WireCase{"CompleteLegacy", Transport::Legacy,
                 [](CDuvantDevice& d) { d.CompleteFWUpgrading(0); }, 0x222054, "", 4, Words({0})},
        WireCase{"StopAvStreamType0", Transport::AVStream,
                 [](CDuvantDevice& d) { d.CompleteFWUpgrading(0); }, 0x2F0003,
                 TYPE0_SET " 01 00 00 00 " SET_FLAG, 4, Words({0})},
        WireCase{"StopAvStreamType1", Transport::AVStream,
                 [](CDuvantDevice& d) { d.CompleteFWUpgrading(1); }, 0x2F0003,
                 TYPE1_SET " 01 00 00 00 " SET_FLAG, 4, Words({0})},
        WireCase{"AbortLegacy", Transport::Legacy, [](CDuvantDevice& d) { d.AbortFWUpgrading(); },
                 0x22205C, "", 4, Words({0})},
        WireCase{"AbortAvStreamUsesLegacyCode", Transport::AVStream,
                 [](CDuvantDevice& d) { d.AbortFWUpgrading(); }, 0x22205C, "", 4, Words({0})}),
    [](const ::testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

// 28 + length bytes, never fewer than 32; the chunk right behind the length.
TEST_F(DeviceTest, DeviceWireDataRequestSizes) {
    OpenAvStream();
    // The lengths lie around the point where padding ends: 1 and 3 are padded, 4 gives exactly 32,
    // and 5 gives 33, which shows that sizes are not rounded up to whole words.
    for (std::uint32_t length : {1u, 3u, 4u, 5u, 64u, 512u}) {
        SCOPED_TRACE(length);
        Bytes chunk(length);
        // Neighbouring bytes differ and the first is 1, so a shifted chunk or one overwritten by
        // padding would not compare equal.
        for (std::uint32_t i = 0; i < length; ++i) chunk[i] = static_cast<std::uint8_t>(i * 7 + 1);

        Bytes expected = FromHex(TYPE0_SET " 02 00 00 00 " SET_FLAG);
        const Bytes lengthWord = Words({length});
        expected.insert(expected.end(), lengthWord.begin(), lengthWord.end());
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        // Only adds bytes, and only below 32: length 1 gives 29 and gains three zeros, while
        // length 5 keeps its 33. The type argument is needed because std::max takes two values of
        // one type.
        expected.resize(std::max<std::size_t>(expected.size(), 32), 0);

        io.ExpectControl(kFilterHandle, 0x2F0003, expected, 4).Answer(Words({0}));
        EXPECT_EQ(Shown(device.WriteFWData(length, 0, chunk.data())), 0);
        ASSERT_EQ(io.Controls().size(), 1u);
        EXPECT_EQ(io.Controls()[0].input.size(), length < 4 ? 32u : 28u + length);
        io.ClearRecords();
    }
}

// The transports in the order Open tries them, and the abort each sends: the
// legacy driver's bare control code on its own handle, whatever the
// transport. A transport added to the registry is held to the same.
TEST_F(DeviceTest, EveryRegisteredTransportInOrderAbortsWithTheLegacyCode) {
    // The registry is built here directly, on the fixture's I/O and log. The fixture's device
    // stays unopened, so no close is expected of it at the end.
    RequestPath requests(io, log);
    TransportRegistry registry({clock, io, db, processes}, requests, log);
    std::vector<Transport> kinds;
    // Goes up by one for each transport, so a transport that used a handle other than the one
    // passed in would not match its script.
    OsHandle handle = 0x40;
    for (DeviceTransport* transport : registry.InOrder()) {
        SCOPED_TRACE(TransportName(transport->Kind()));
        kinds.push_back(transport->Kind());
        // The reply word is 7 and not 0, so a transport that took it for a status could not give
        // the 0 expected below.
        io.ExpectControl(handle, 0x22205C, {}, 4).Answer(Words({7}));
        EXPECT_EQ(Shown(transport->AbortFWUpgrading(handle)), 0);  // the reply is not read
        EXPECT_EQ(io.PendingCalls(), 0u);
        ++handle;
    }
    EXPECT_EQ(kinds, (std::vector<Transport>{Transport::Legacy, Transport::AVStream}));
    // Compares addresses: First must give the very object at the front of the list, not another of
    // the same kind.
    EXPECT_EQ(&registry.First(), registry.InOrder().front());
    EXPECT_TRUE(notices.empty());
}

// The first three fields of a GUID are stored low byte first and the last eight bytes as written:
// 65E8773E-8F56-11D0-A3B9-... becomes 3e 77 e8 65, 56 8f, d0 11, a3 b9. The second PutGuid reuses
// the buffer, so it has to write all 16 bytes.
TEST(DeviceWireFormat, GuidsTravelInStandardLayout) {
    std::uint8_t bytes[16] = {};
    wire::PutGuid(bytes, wire::kKsCategoryRender);
    EXPECT_EQ(ToHex(bytes, 16), "3e 77 e8 65 56 8f d0 11 a3 b9 00 a0 c9 22 31 96");
    wire::PutGuid(bytes, wire::kMediaClass);
    EXPECT_EQ(ToHex(bytes, 16), "6c e9 36 4d 25 e3 ce 11 bf c1 08 00 2b e1 03 18");
}

// The size has to be computed in 64 bits. In 32 bits 0xFFFFFFFF + 28 would wrap round to 27, and a
// huge chunk would get a tiny request. Zero takes the other end: 28 is raised to the minimum of
// 32.
TEST(DeviceWireFormat, HugeChunkSizeDoesNotWrap) {
    EXPECT_EQ(wire::DataRequestSize(0xFFFFFFFFu), 0xFFFFFFFFull + 28);
    EXPECT_EQ(wire::DataRequestSize(0), 32u);
}

}  // namespace
}  // namespace tavrin
