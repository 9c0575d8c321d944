// The requests the Tavrin's two drivers answer, as the emulated drivers see
// them on the wire: control codes, property sets, identifiers and sizes.
//
// This table is the emulator's own copy, written from the drivers' side and
// kept apart from the program's (device/wire_format.h) on purpose: were the
// two to share one wrong constant, the program and its emulator would agree
// on it and every test would pass. tests/core/emu_driver_codes_test.cpp
// compares the two entry by entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavrin {
namespace emu {

// Legacy driver, "\\.\oxusb": CTL_CODE(FILE_DEVICE_UNKNOWN, fn, METHOD_BUFFERED, FILE_ANY_ACCESS).
constexpr std::uint32_t kIoctlStart = 0x222050;  // fn 0x814, in: code size; out: 8
constexpr std::uint32_t kIoctlStop = 0x222054;   // fn 0x815, out: 4
constexpr std::uint32_t kIoctlData = 0x222058;   // fn 0x816, in: the chunk's bytes; out: 4
constexpr std::uint32_t kIoctlAbort = 0x22205C;  // fn 0x817, out: 4
constexpr std::uint32_t kIoctlInfo = 0x2220A0;   // fn 0x828, in/out: 132-byte record

// Kernel-streaming driver.
constexpr std::uint32_t kIoctlKsProperty = 0x2F0003;
constexpr std::uint32_t kKsGet = 1;  // KSPROPERTY_TYPE_GET
constexpr std::uint32_t kKsSet = 2;  // KSPROPERTY_TYPE_SET

// KSPROPERTY header: Set GUID at 0, Id at 16, Flags at 20.
constexpr std::size_t kKsHeaderSize = 24;
constexpr std::size_t kKsIdOffset = 16;
constexpr std::size_t kKsFlagsOffset = 20;

// Property sets in their 16-byte wire layout (Data1..3 little-endian, then Data4).
// {C4BD0511-C3A0-407C-A08B-EB2CFB843E9F}
constexpr std::uint8_t kDeviceInfoSet[16] = {0x11, 0x05, 0xBD, 0xC4, 0xA0, 0xC3, 0x7C, 0x40,
                                             0xA0, 0x8B, 0xEB, 0x2C, 0xFB, 0x84, 0x3E, 0x9F};
// {28D44852-BBE1-4473-9BB9-017E97C35F41}
constexpr std::uint8_t kUpgradeType0Set[16] = {0x52, 0x48, 0xD4, 0x28, 0xE1, 0xBB, 0x73, 0x44,
                                               0x9B, 0xB9, 0x01, 0x7E, 0x97, 0xC3, 0x5F, 0x41};
// {4B27CFED-C370-4C35-9E6D-2EC337A40834}
constexpr std::uint8_t kUpgradeType1Set[16] = {0xED, 0xCF, 0x27, 0x4B, 0x70, 0xC3, 0x35, 0x4C,
                                               0x9E, 0x6D, 0x2E, 0xC3, 0x37, 0xA4, 0x08, 0x34};

constexpr std::uint32_t kDeviceInfoId = 0;
constexpr std::uint32_t kUpgradeStartId = 0;
constexpr std::uint32_t kUpgradeStopId = 1;
constexpr std::uint32_t kUpgradeDataId = 2;

// Request and reply sizes.
constexpr std::size_t kLegacyInfoSize = 132;
constexpr std::size_t kAvInfoReplySize = 38;
constexpr std::size_t kStartReplySize = 8;
constexpr std::size_t kStatusReplySize = 4;
constexpr std::size_t kAvStartRequestSize = 28;  // header + code size
constexpr std::size_t kAvDataHeadSize = 28;      // header + length, then the chunk

// Legacy information record offsets.
constexpr std::size_t kLegacyProductOffset = 28;
constexpr std::size_t kLegacyFirmwareOffset = 36;
constexpr std::size_t kLegacyAuxOffset = 40;
constexpr std::size_t kLegacyTextOffset = 68;
constexpr std::size_t kLegacyTextSize = 32;

// AVStream information reply offsets.
constexpr std::size_t kAvInfoProductIdOffset = 4;
constexpr std::size_t kAvInfoFirmwareVersionOffset = 14;

// KSCATEGORY_RENDER {65E8773E-8F56-11D0-A3B9-00A0C9223196}.
constexpr std::uint32_t kRenderCategoryData1 = 0x65E8773E;
constexpr std::uint16_t kRenderCategoryData2 = 0x8F56;
constexpr std::uint16_t kRenderCategoryData3 = 0x11D0;
constexpr std::uint8_t kRenderCategoryData4[8] = {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96};

inline std::uint32_t ReadLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void WriteLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void WriteLe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline bool SameSet(const std::uint8_t* header, const std::uint8_t (&set)[16]) {
    return std::memcmp(header, set, sizeof set) == 0;
}

}  // namespace emu
}  // namespace tavrin
