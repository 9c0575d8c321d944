// The emulator's table of the drivers' codes, sets and offsets against the
// program's, entry by entry. The two are written separately on purpose (see
// emulator/driver_codes.h); this is where a difference between them shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "device/wire_format.h"
#include "emulator/driver_codes.h"
#include "emulator/render_filters.h"

namespace tavrin {
namespace {

// Puts each of the emulator's constants beside the program's constant for the same thing and fails
// where the two differ. Numbers go through one table as 64-bit values, property sets through a
// second as the 16 bytes PutGuid writes, and the legacy path is compared as text. A table row
// carries both values and a name for the failure message. A constant is compared only if it has a
// row, so one added to both sides needs a row here too.
struct NumberEntry {
    const char* name;
    std::uint64_t emulator;
    std::uint64_t program;
};

TEST(EmulatorDriverCodes, EveryNumberEqualsTheProgramsOwn) {
    const NumberEntry entries[] = {
        {"legacy start", emu::kIoctlStart, wire::kIoctlKvFwUpgradeStart},
        {"legacy stop", emu::kIoctlStop, wire::kIoctlKvFwUpgradeStop},
        {"legacy data", emu::kIoctlData, wire::kIoctlKvFwUpgradeData},
        {"abort", emu::kIoctlAbort, wire::kIoctlKvFwUpgradeAbort},
        {"legacy information", emu::kIoctlInfo, wire::kIoctlKvGetDeviceInfo},
        {"kernel-streaming property", emu::kIoctlKsProperty, wire::kIoctlKsProperty},
        {"property get", emu::kKsGet, wire::kKsPropertyTypeGet},
        {"property set", emu::kKsSet, wire::kKsPropertyTypeSet},
        {"property header size", emu::kKsHeaderSize, wire::kPropertyHeaderSize},
        {"property id offset", emu::kKsIdOffset, wire::kPropertyIdOffset},
        {"property flags offset", emu::kKsFlagsOffset, wire::kPropertyFlagsOffset},
        {"device information id", emu::kDeviceInfoId, wire::kKvPropertyDeviceInfo},
        {"upgrade start id", emu::kUpgradeStartId, wire::kKvPropertyFwUpgradeStart},
        {"upgrade stop id", emu::kUpgradeStopId, wire::kKvPropertyFwUpgradeStop},
        {"upgrade data id", emu::kUpgradeDataId, wire::kKvPropertyFwUpgradeData},
        {"legacy information size", emu::kLegacyInfoSize, wire::kLegacyInfoRecordSize},
        {"kernel-streaming information size", emu::kAvInfoReplySize, wire::kAvInfoReplySize},
        {"start reply size", emu::kStartReplySize, wire::kStartReplySize},
        {"status reply size", emu::kStatusReplySize, wire::kStatusReplySize},
        {"kernel-streaming start size", emu::kAvStartRequestSize, wire::kStartRequestSize},
        {"kernel-streaming data head", emu::kAvDataHeadSize, wire::kDataPayloadOffset},
        {"legacy product offset", emu::kLegacyProductOffset, wire::kLegacyInfoProductIdOffset},
        {"legacy firmware offset", emu::kLegacyFirmwareOffset,
         wire::kLegacyInfoFirmwareVersionOffset},
        {"legacy aux offset", emu::kLegacyAuxOffset, wire::kLegacyInfoAuxValueOffset},
        {"legacy text offset", emu::kLegacyTextOffset, wire::kLegacyInfoTextOffset},
        {"legacy text size", emu::kLegacyTextSize, wire::kLegacyInfoTextSize},
        {"kernel-streaming product offset", emu::kAvInfoProductIdOffset,
         wire::kAvInfoProductIdOffset},
        {"kernel-streaming firmware offset", emu::kAvInfoFirmwareVersionOffset,
         wire::kAvInfoFirmwareVersionOffset},
    };
    // EXPECT_EQ carries on after a mismatch, so one run reports every differing row. The name is
    // what tells them apart, as the expression is the same for all.
    for (const NumberEntry& entry : entries) EXPECT_EQ(entry.emulator, entry.program) << entry.name;
}

// The emulator's pointer is borrowed: its array must hold at least 16 bytes and outlive the table.
struct SetEntry {
    const char* name;
    const std::uint8_t* emulator;  // 16 bytes as they travel
    Guid program;
};

TEST(EmulatorDriverCodes, EveryPropertySetEqualsTheProgramsOwnOnTheWire) {
    // The render category is the one set the emulator keeps as Guid fields instead of wire bytes,
    // so it is assembled here first. An array member cannot be initialized from another array,
    // hence the empty braces and the copy below.
    Guid render = {
        emu::kRenderCategoryData1, emu::kRenderCategoryData2, emu::kRenderCategoryData3, {}};
    std::memcpy(render.data4, emu::kRenderCategoryData4, sizeof render.data4);
    std::uint8_t renderBytes[16];
    // Both sides of this row pass through PutGuid, so it compares the fields only. The other three
    // rows compare PutGuid's output with bytes written out separately, and so check its byte order
    // as well.
    wire::PutGuid(renderBytes, render);

    const SetEntry entries[] = {
        {"device information", emu::kDeviceInfoSet, wire::kKvPropSetIdDeviceInfo},
        {"upgrade type 0", emu::kUpgradeType0Set, wire::kKvPropSetIdFwUpgradeType0},
        {"upgrade type 1", emu::kUpgradeType1Set, wire::kKvPropSetIdFwUpgradeType1},
        {"render category", renderBytes, wire::kKsCategoryRender},
    };
    for (const SetEntry& entry : entries) {
        std::uint8_t program[16];
        wire::PutGuid(program, entry.program);
        // Comparing the pointers would compare addresses; memcmp gives 0 only when all 16 bytes
        // agree.
        EXPECT_EQ(std::memcmp(entry.emulator, program, sizeof program), 0) << entry.name;
    }
}

TEST(EmulatorDriverCodes, TheLegacyPathEqualsTheProgramsOwn) {
    EXPECT_EQ(std::string(kLegacyDevicePath), std::string(wire::kLegacyDeviceName));
}

}  // namespace
}  // namespace tavrin
