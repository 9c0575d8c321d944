// The device database on Windows: SetupAPI interface enumeration for the
// discovery, and the probe's device walk through SETUPAPI.DLL and
// CFGMGR32.DLL loaded by name at each call.
#pragma once

#include "platform/device_db.h"

namespace tavrin {

class Win32DeviceDatabase : public DeviceDatabase {
  public:
    std::unique_ptr<InterfaceSet> OpenInterfaces(const Guid& cls) override;
    std::unique_ptr<DeviceWalk> OpenDeviceWalk(const Guid& cls) override;
};

}  // namespace tavrin
