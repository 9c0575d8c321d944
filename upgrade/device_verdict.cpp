/*
 * Unpacks the device's record and the image's file version into comparable parts, then judges the
 * device by product first and by version second.
 */
#include "upgrade/device_verdict.h"

#include "upgrade/products.h"
#include "upgrade/version_policy.h"

namespace tavrin {

DeviceIdentity IdentityOf(const DeviceInfo& info) {
    DeviceIdentity identity;
    identity.productId = static_cast<std::uint16_t>(info.ProductId & 0xFFFF);
    identity.firmware = SplitFirmwareVersion(info.FirmwareVersion);
    return identity;
}

// Each 32-bit half holds two 16-bit numbers: fileVersionMS 0x00010002 gives major 1 and minor 2.
// The low half of fileVersionLS is dropped.
ImageVersion ImageVersionOf(const FixedFileVersion& record) {
    ImageVersion version;
    version.major = static_cast<std::uint16_t>(record.fileVersionMS >> 16);
    version.minor = static_cast<std::uint16_t>(record.fileVersionMS & 0xFFFF);
    version.date = static_cast<std::uint16_t>(record.fileVersionLS >> 16);
    return version;
}

DeviceVerdict JudgeDevice(std::uint16_t productId, std::uint16_t deviceMinor,
                          std::uint16_t deviceDate, const ImageVersion& image) {
    // Comes first, so a product that is not accepted is refused whatever its version. image.major
    // takes no part in the comparison below.
    if (!IsAcceptedProduct(productId)) return DeviceVerdict::ProductNotAccepted;
    switch (JudgeVersions(deviceMinor, deviceDate, image.minor, image.date)) {
        case VersionVerdict::Upgrade:
            return DeviceVerdict::UpgradeDue;
        case VersionVerdict::SameVersion:
            return DeviceVerdict::UpToDate;
        case VersionVerdict::DeviceNewer:
            return DeviceVerdict::DeviceNewer;
    }
    return DeviceVerdict::UpgradeDue;  // not reached: every verdict is handled above
}

}  // namespace tavrin
