// The driver status probe: whether the platform has loaded the driver of the
// Tavrin's first USB interface. It sends no request to the device and needs
// no handle or transport: it walks the devices the device database knows
// and reads the status of the one whose hardware ID names our interface.
#pragma once

#include "log/diagnostic_log.h"
#include "platform/device_db.h"

namespace tavrin {

// 1 when the driver of a device whose hardware ID holds both texts is
// loaded, else 0; logs "Driver Loaded!" or "Driver Not Loaded!" where the
// device's status says so. CDuvantDevice::IsDriverLoaded asks this.
int ProbeDriverLoaded(DeviceDatabase& devices, DiagnosticLog& log, const char* hardwareIdText,
                      const char* interfaceTag);

}  // namespace tavrin
