// Whether the carried image should replace the device's firmware without asking.
#pragma once

#include <cstdint>

namespace tavrin {

enum class VersionVerdict {
    Upgrade,      // the device runs an older image: go on without asking
    SameVersion,  // same date, minor not below the image's
    DeviceNewer,  // later date, minor not below the image's
};

// The minor numbers are compared first, then the packed dates, each pair on
// its own; the major numbers take no part. So a device with a higher minor
// number but an older date is still upgraded without a question.
VersionVerdict JudgeVersions(std::uint16_t deviceMinor, std::uint16_t deviceDate,
                             std::uint16_t imageMinor, std::uint16_t imageDate);

}  // namespace tavrin
