// The dialog's side of the re-detection: the code it returns, on the screen.
#include "res/resource_ids.h"
#include "ui/flash_dlg.h"
#include "upgrade/redetection.h"

namespace tavrin {

std::int32_t CFlashDlg::HandleDeviceArrival() {
    // Looked for by the product read before the upgrade.
    const Redetection found =
        RedetectDevice(device_, platform_.clock, log_, DeviceProductId_, SilentMode_);

    if (found.code == Redetection::Code::DriverNotLoaded) {
        if (!SilentMode_) {
            ShowUnknownVersion();
            ShowStatus(IDS_DRIVER_NOT_LOADED);
            EnableButton(ViewButton::Close, true);
        }
        return ResultDriverNotLoaded;
    }

    std::string versionLine = Text(IDS_CURRENT_VERSION);
    if (found.code == Redetection::Code::InfoRead) {
        StoreDeviceIdentity(found.info);
        versionLine += FirmwareVersionText_;
    } else {
        // The driver is back but the device did not answer: keep what the
        // dialog knew and show no version rather than the one from before.
        versionLine += Text(IDS_UNKNOWN_VERSION);
    }

    if (!SilentMode_) {
        ShowDeviceVersion(versionLine);
        ShowStatus(IDS_DONE);
        EnableButton(ViewButton::Close, true);
    }
    return ResultSuccess;
}

}  // namespace tavrin
