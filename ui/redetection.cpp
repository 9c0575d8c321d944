/*
 * Finds the device again after an upgrade: waits for its driver, opens the device and rereads its
 * information. The dialog's controls are touched only in an interactive run. The return value
 * tells whether the driver came back, not whether the version could be read.
 */
#include "res/resource_ids.h"
#include "upgrade/firmware_version.h"
#include "ui/flash_dlg.h"
#include "device/hardware_ids.h"

namespace tavrin {

std::int32_t CFlashDlg::HandleDeviceArrival() {
    log_.LogMessage("HandleDeviceArrival()\n");
    // Built from the product read before the upgrade.
    const std::string hardwareId =
        MakeHardwareIdText(static_cast<std::uint16_t>(TAVRIN_VENDOR_ID), DeviceProductId_);
    log_.LogMessage("HandleDeviceArrival() - DevID[%s]\n", hardwareId.c_str());

    platform_.clock.Sleep(kDriverReloadWaitMs);
    bool driverLoaded = false;
    // Probes at most kProbeAttemptLimit minus kFirstProbeAttempt times, pausing after each miss,
    // the last one included. A nonzero answer counts as loaded.
    for (int attempt = kFirstProbeAttempt; attempt < kProbeAttemptLimit; ++attempt) {
        if (device_.IsDriverLoaded(hardwareId.c_str(), kFirstInterfaceTag) != 0) {
            driverLoaded = true;
            break;
        }
        platform_.clock.Sleep(kDriverProbeIntervalMs);
    }

    if (!driverLoaded) {
        if (!SilentMode_) {
            SetControlText(IDC_FIRMWARE_VERSION,
                           Text(IDS_CURRENT_VERSION) + Text(IDS_UNKNOWN_VERSION));
            SetControlText(IDC_STATUS_TEXT, Text(IDS_DRIVER_NOT_LOADED));
            // FlashOS disabled Close, so this early return has to enable it again, as the normal
            // end below does.
            EnableControl(IDC_CLOSE, true);
        }
        return ResultDriverNotLoaded;
    }

    // The result is only logged; whether the query below succeeds decides which version text is
    // shown.
    const int opened = device_.Open(SilentMode_);
    log_.LogMessage("Device init [%d]\n", opened);

    std::string versionLine = Text(IDS_CURRENT_VERSION);
    DeviceInfo info;
    if (device_.GetDeviceInfo(&info) == 0) {
        StoreDeviceIdentity(info);
        log_.LogMessage("Current File Version : %s\n", FirmwareVersionText_.c_str());
        versionLine += FirmwareVersionText_;
    } else {
        // The driver is back but the device did not answer: keep what the
        // dialog knew and show no version rather than the one from before.
        log_.LogMessage("HandleDeviceArrival() - device information not read\n");
        versionLine += Text(IDS_UNKNOWN_VERSION);
    }

    if (!SilentMode_) {
        SetControlText(IDC_FIRMWARE_VERSION, versionLine);
        SetControlText(IDC_STATUS_TEXT, Text(IDS_DONE));
        EnableControl(IDC_CLOSE, true);
    }
    return ResultSuccess;
}

}  // namespace tavrin
