#include "res/resource_ids.h"
#include "ui/flash_dlg.h"
#include "upgrade/device_verdict.h"
#include "upgrade/firmware_version.h"
#include "upgrade/products.h"

namespace tavrin {

void CFlashDlg::ReadImageVersion() {
    FixedFileVersion version;
    if (!platform_.resources.ReadFixedFileVersion(&version)) {
        // Without the record the image's version is taken as 0.0: every
        // device then counts as newer or the same, and nothing is written
        // without the user's (or the f option's) consent.
        log_.LogMessage("ReadImageVersion - version record not readable\n");
        ImageMinor_ = 0;
        ImageDate_ = 0;
        return;
    }
    const ImageVersion image = ImageVersionOf(version);
    ImageMinor_ = image.minor;
    ImageDate_ = image.date;
}

void CFlashDlg::OnInitDialog(std::shared_ptr<MainView> view) {
    view_ = std::move(view);

    const std::string about = Text(IDS_ABOUTBOX);
    if (!about.empty()) view_->OfferAbout(about);

    ReadImageVersion();
    device_.GetDeviceCount(&DeviceCount_);  // the count tells; the result adds nothing

    if (DeviceCount_ == 0) {
        Conclude(Outcome::NoDevice);
        return;
    }

    if (DeviceCount_ > 1) {
        // GetDeviceCount never reports more than one; kept for a device layer that does.
        if (!GoOnDespite(Outcome::MoreThanOneDevice)) return;
    } else {
        // A failed query leaves the zero-filled record: product 0, which is
        // not accepted, so nothing is upgraded on the strength of stale data.
        DeviceInfo info;
        ShowRequestError(device_.GetDeviceInfo(&info), SilentMode_, RequestErrors());
        StoreDeviceIdentity(info);
        log_.LogMessage("\nCurrent Firmware Version : %s\n", FirmwareVersionText_.c_str());
    }

    std::string versionLine = Text(IDS_CURRENT_VERSION);
    if (IsAcceptedProduct(DeviceProductId_)) {
        versionLine += FirmwareVersionText_;
        if (SilentMode_) {
            OnOK();  // the upgrade starts without the user
        } else {
            EnableButton(ViewButton::Upgrade, true);
            ShowDeviceVersion(versionLine);
        }
        return;
    }

    Conclude(Outcome::UnsupportedDevice);
}

}  // namespace tavrin
