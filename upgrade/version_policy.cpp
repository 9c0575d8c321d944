#include "upgrade/version_policy.h"

namespace tavrin {

VersionVerdict JudgeVersions(std::uint16_t deviceMinor, std::uint16_t deviceDate,
                             std::uint16_t imageMinor, std::uint16_t imageDate) {
    // Kept: a lower minor number upgrades whatever the dates; a higher one
    // counts for nothing, so the dates alone decide (an older date upgrades).
    if (deviceMinor < imageMinor) return VersionVerdict::Upgrade;
    if (deviceDate < imageDate) return VersionVerdict::Upgrade;
    return deviceDate > imageDate ? VersionVerdict::DeviceNewer : VersionVerdict::SameVersion;
}

}  // namespace tavrin
