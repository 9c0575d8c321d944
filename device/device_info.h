// DeviceInfo: what the device reports about itself.
#pragma once

#include <cstdint>

namespace tavrin {

struct DeviceInfo {
    std::uint32_t ProductId = 0;
    std::uint32_t FirmwareVersion = 0;
    std::uint32_t AuxValue = 0;
    char InfoText[32] = {};
};

}  // namespace tavrin
