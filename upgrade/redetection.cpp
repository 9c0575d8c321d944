/*
 * Looks for the device after an upgrade and returns what it found. It waits for the driver, opens
 * the device and reads its information, leaving early when the driver stays away or the query
 * fails. The code in the returned Redetection tells the caller which of these happened.
 */
#include "upgrade/redetection.h"

#include <string>

#include "device/hardware_ids.h"
#include "upgrade/firmware_version.h"

namespace tavrin {

namespace {

// Blocks the calling thread for the fixed wait and then for one interval after each missed probe;
// false means that every probe missed.
bool WaitForDriver(CDuvantDevice& device, Clock& clock, const std::string& hardwareId) {
    clock.Sleep(kDriverReloadWaitMs);
    for (int attempt = kFirstProbeAttempt; attempt < kProbeAttemptLimit; ++attempt) {
        if (device.IsDriverLoaded(hardwareId.c_str(), kFirstInterfaceTag) != 0) return true;
        clock.Sleep(kDriverProbeIntervalMs);
    }
    return false;
}

}  // namespace

Redetection RedetectDevice(CDuvantDevice& device, Clock& clock, DiagnosticLog& log,
                           std::uint16_t productId, bool silent,
                           const RequestErrorNotice& requestErrors) {
    log.LogMessage("HandleDeviceArrival()\n");
    const std::string hardwareId =
        MakeHardwareIdText(static_cast<std::uint16_t>(TAVRIN_VENDOR_ID), productId);
    log.LogMessage("HandleDeviceArrival() - DevID[%s]\n", hardwareId.c_str());

    Redetection found;
    // Returns `found` as constructed, so Redetection's default code has to stand for a driver that
    // did not come back.
    if (!WaitForDriver(device, clock, hardwareId)) return found;

    const int opened = device.Open();
    log.LogMessage("Device init [%d]\n", opened);

    const CommandResult query = device.GetDeviceInfo(&found.info);
    // Called before the result is tested, so it is handed failures and successes alike.
    ShowRequestError(query, silent, requestErrors);
    if (query.value != 0) {
        log.LogMessage("HandleDeviceArrival() - device information not read\n");
        found.code = Redetection::Code::InfoNotRead;
        return found;
    }
    const FirmwareVersionParts version = SplitFirmwareVersion(found.info.FirmwareVersion);
    log.LogMessage("Current File Version : %s\n",
                   FormatFirmwareVersion(version.major, version.minor, version.date).c_str());
    found.code = Redetection::Code::InfoRead;
    return found;
}

}  // namespace tavrin
