// Whether a device needs the carried image: the one rule that the upgrade
// request and the read-only query both apply, so that they cannot disagree.
#pragma once

#include <cstdint>

#include "device/device_info.h"
#include "platform/resources.h"
#include "upgrade/firmware_version.h"

namespace tavrin {

// What the program takes from a device's information record. Only the low
// 16 bits of the product identifier count: 0x00017A01 is product 0x7A01.
struct DeviceIdentity {
    std::uint16_t productId = 0;
    FirmwareVersionParts firmware;
};

DeviceIdentity IdentityOf(const DeviceInfo& info);

// The carried image's version, from the executable's file version a.b.c.d:
// b is its minor number and c its packed date; a and d are kept only to be
// shown. An unreadable record gives all zeros, which no device is below.
struct ImageVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t date = 0;
};

ImageVersion ImageVersionOf(const FixedFileVersion& record);

enum class DeviceVerdict {
    UpgradeDue,          // a silent run writes the image without asking
    UpToDate,            // the same version: a silent run ends 1, writing nothing
    DeviceNewer,         // a later date: a silent run ends 2, writing nothing
    ProductNotAccepted,  // the image is not meant for this product
};

// The product test, then the version policy (JudgeVersions). Used only where
// the check is on: the f option skips both.
DeviceVerdict JudgeDevice(std::uint16_t productId, std::uint16_t deviceMinor,
                          std::uint16_t deviceDate, const ImageVersion& image);

}  // namespace tavrin
