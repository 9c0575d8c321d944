// The legacy driver ("\\.\oxusb"): its own control codes, each request
// METHOD_BUFFERED (the system copies back only the bytes the driver
// reported, so a short count means the words never arrived).
#pragma once

#include <cstdint>

#include "device/transport.h"

namespace tavrin {

class LegacyTransport final : public DeviceTransport {
  public:
    LegacyTransport(const DeviceSide& device, RequestPath& requests, DiagnosticLog& log)
        : DeviceTransport(device, requests, log) {}

    Transport Kind() const override { return Transport::Legacy; }

    // Opens the driver's name. Logs nothing: a missing legacy driver is the
    // usual case on a machine with the kernel-streaming one.
    bool Open(const HandleAdopter& adopt) override;
    // An open of its own, closed again at once; the device's handle stays
    // as it is and nothing is adopted.
    bool Present(const HandleAdopter& adopt) override;

    CommandResult GetDeviceInfo(OsHandle handle, DeviceInfo* info) override;
    // The legacy driver knows one upgrade: `upgradeType` is not sent.
    CommandResult StartFWUpgrading(OsHandle handle, std::uint32_t codeSize,
                                   std::int32_t upgradeType,
                                   std::uint32_t* preferredChunkSize) override;
    CommandResult WriteFWData(OsHandle handle, std::uint32_t length, std::int32_t upgradeType,
                              const std::uint8_t* data) override;
    CommandResult CompleteFWUpgrading(OsHandle handle, std::int32_t upgradeType) override;
};

}  // namespace tavrin
