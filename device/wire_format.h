// Wire layouts of every request the device object sends and every reply it
// reads, on both transports. All integers are little-endian; GUIDs travel in
// the standard 16-byte layout. Requests are assembled byte by byte at the
// named offsets below, never by copying a host struct, so the bytes are the
// same on every compiler and word size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/device_db.h"

namespace tavrin {
namespace wire {

// ---- identifiers ----------------------------------------------------------

// Device-interface class searched by the AVStream discovery.
constexpr Guid kKsCategoryRender = {
    0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Device-information property set and its one property.
constexpr Guid kKvPropSetIdDeviceInfo = {
    0xC4BD0511, 0xC3A0, 0x407C, {0xA0, 0x8B, 0xEB, 0x2C, 0xFB, 0x84, 0x3E, 0x9F}};
constexpr std::uint32_t kKvPropertyDeviceInfo = 0;

// Firmware-upgrade property sets, chosen by the upgrade type.
constexpr Guid kKvPropSetIdFwUpgradeType0 = {
    0x28D44852, 0xBBE1, 0x4473, {0x9B, 0xB9, 0x01, 0x7E, 0x97, 0xC3, 0x5F, 0x41}};
constexpr Guid kKvPropSetIdFwUpgradeType1 = {
    0x4B27CFED, 0xC370, 0x4C35, {0x9E, 0x6D, 0x2E, 0xC3, 0x37, 0xA4, 0x08, 0x34}};
constexpr std::uint32_t kKvPropertyFwUpgradeStart = 0;
constexpr std::uint32_t kKvPropertyFwUpgradeStop = 1;
constexpr std::uint32_t kKvPropertyFwUpgradeData = 2;

// Device-setup class handed to the probe's device walk (sound, video and game
// controllers). The walk asks for all classes, so this only seeds the call.
constexpr Guid kMediaClass = {
    0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// The legacy driver's device name: \\.\oxusb
constexpr const char kLegacyDeviceName[] = "\\\\.\\oxusb";

// ---- control codes ----------------------------------------------------------

// CTL_CODE(FILE_DEVICE_UNKNOWN, function, METHOD_BUFFERED, FILE_ANY_ACCESS).
constexpr std::uint32_t kIoctlKvFwUpgradeStart = 0x222050;  // function 0x814
constexpr std::uint32_t kIoctlKvFwUpgradeStop = 0x222054;   // function 0x815
constexpr std::uint32_t kIoctlKvFwUpgradeData = 0x222058;   // function 0x816
constexpr std::uint32_t kIoctlKvFwUpgradeAbort = 0x22205C;  // function 0x817
constexpr std::uint32_t kIoctlKvGetDeviceInfo = 0x2220A0;   // function 0x828
constexpr std::uint32_t kIoctlKsProperty = 0x2F0003;

// ---- KSPROPERTY header: the first 24 bytes of every AVStream request -------

constexpr std::size_t kPropertySetOffset = 0;  // 16-byte GUID
constexpr std::size_t kPropertyIdOffset = 16;
constexpr std::size_t kPropertyFlagsOffset = 20;
constexpr std::size_t kPropertyHeaderSize = 24;
constexpr std::uint32_t kKsPropertyTypeGet = 1;
constexpr std::uint32_t kKsPropertyTypeSet = 2;
constexpr std::size_t kGuidSize = 16;

// ---- legacy device-information record (input and reply, 132 bytes) ---------

constexpr std::size_t kLegacyInfoRecordSize = 132;
constexpr std::size_t kLegacyInfoSizeOffset = 0;        // 132
constexpr std::size_t kLegacyInfoReservedOffset = 4;    // 0
constexpr std::size_t kLegacyInfoPayloadOffset = 8;     // 116: the record less 16
constexpr std::size_t kLegacyInfoReserved2Offset = 12;  // 0
constexpr std::uint32_t kLegacyInfoPayloadSize = 116;
constexpr std::size_t kLegacyInfoProductIdOffset = 28;
constexpr std::size_t kLegacyInfoFirmwareVersionOffset = 36;
constexpr std::size_t kLegacyInfoAuxValueOffset = 40;
constexpr std::size_t kLegacyInfoTextOffset = 68;
constexpr std::size_t kLegacyInfoTextSize = 32;
// Reply bytes needed: up to the end of the last field the program uses, the
// firmware version. AuxValue and the text are decoded when present but
// nothing reads them, so a reply that stops before them is still whole.
constexpr std::uint32_t kLegacyInfoReplyNeeded = kLegacyInfoFirmwareVersionOffset + 4;

// ---- AVStream device-information reply (38 bytes) --------------------------

constexpr std::uint32_t kAvInfoReplySize = 38;
constexpr std::size_t kAvInfoStatusOffset = 0;
constexpr std::size_t kAvInfoProductIdOffset = 4;         // 16 bits
constexpr std::size_t kAvInfoFirmwareVersionOffset = 14;  // unaligned 32 bits
// Reply bytes needed: the discovery reads the status word only, the query
// reads up to the end of the firmware version.
constexpr std::uint32_t kAvInfoStatusNeeded = kAvInfoStatusOffset + 4;
constexpr std::uint32_t kAvInfoReplyNeeded = kAvInfoFirmwareVersionOffset + 4;

// ---- firmware-upgrade requests and replies ---------------------------------

constexpr std::size_t kStartCodeSizeOffset = 24;  // after the header
constexpr std::uint32_t kStartRequestSize = 28;
constexpr std::uint32_t kLegacyStartRequestSize = 4;  // the code size alone
constexpr std::uint32_t kStartReplySize = 8;
constexpr std::size_t kStartStatusOffset = 0;          // status[0]: 0 or 4 = ready
constexpr std::size_t kStartPreferredChunkOffset = 4;  // status[1]
constexpr std::uint32_t kStartReadyStatus = 0;
constexpr std::uint32_t kStartReadyStatusAlt = 4;
// Whether status[0] of a start reply says the device is ready to take the image.
inline bool IsStartReadyStatus(std::uint32_t status) {
    return status == kStartReadyStatus || status == kStartReadyStatusAlt;
}

constexpr std::size_t kDataLengthOffset = 24;
constexpr std::size_t kDataPayloadOffset = 28;
constexpr std::uint32_t kDataRequestMinSize = 32;
constexpr std::uint32_t kStatusReplySize = 4;  // data, stop and abort replies
// The data reply's word before the request: -1, a failed chunk, until the
// device writes its own.
constexpr std::uint32_t kDataStatusPreset = 0xFFFFFFFFu;

constexpr std::uint32_t kCompleteRequestSize = 24;  // the header alone

// ---- little-endian access ---------------------------------------------------

inline void PutU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

inline std::uint16_t GetU16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline std::uint32_t GetU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// Data1, Data2, Data3 little-endian, then Data4's eight bytes in order.
void PutGuid(std::uint8_t* at, const Guid& guid);

// ---- request builders ---------------------------------------------------------

// The 24-byte KSPROPERTY header at `at`.
void PutPropertyHeader(std::uint8_t* at, const Guid& set, std::uint32_t id, std::uint32_t flags);

// GET of the device-information property: the header alone.
std::vector<std::uint8_t> BuildDeviceInfoRequest();

// The legacy information record with its input fields filled in.
std::vector<std::uint8_t> BuildLegacyInfoRecord();

// AVStream start: header (Id 0, SET) and the code size.
std::vector<std::uint8_t> BuildStartRequest(const Guid& set, std::uint32_t codeSize);

// Legacy start: the code size alone.
std::vector<std::uint8_t> BuildLegacyStartRequest(std::uint32_t codeSize);

// AVStream stop: header (Id 1, SET) alone.
std::vector<std::uint8_t> BuildCompleteRequest(const Guid& set);

// Size of the AVStream data request for a chunk of `length` bytes: 28 + length,
// at least 32. Computed in 64 bits so a huge length cannot wrap.
std::uint64_t DataRequestSize(std::uint32_t length);

// Fills `request` (DataRequestSize(length) bytes, zero-filled by the caller):
// header (Id 2, SET), the length, then the chunk.
void PutDataRequest(std::uint8_t* request, const Guid& set, std::uint32_t length,
                    const std::uint8_t* data);

// The firmware-upgrade property set of an upgrade type; null for a type that
// has none (anything but 0 and 1).
const Guid* FwUpgradeSet(std::int32_t upgradeType);

}  // namespace wire
}  // namespace tavrin
