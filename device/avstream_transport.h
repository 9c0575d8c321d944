// The kernel-streaming audio driver's render filter: the Tavrin's property
// sets in KSPROPERTY requests, found by walking the render filters.
#pragma once

#include <cstdint>

#include "device/transport.h"

namespace tavrin {

class AvStreamTransport final : public DeviceTransport {
  public:
    AvStreamTransport(const DeviceSide& device, RequestPath& requests, DiagnosticLog& log)
        : DeviceTransport(device, requests, log) {}

    Transport Kind() const override { return Transport::AVStream; }

    // The discovery (the device's InitForAVStream): finds the first render
    // filter that answers the information query and hands it to `adopt`
    // while the filter list is still open, so the handle it replaces is
    // closed before the list is released, as it always was. False when none
    // answers. Logs each step the way log readers know it.
    bool Open(const HandleAdopter& adopt) override;
    // A filter tells only by being found: the discovery again, adopting the
    // filter it accepts.
    bool Present(const HandleAdopter& adopt) override { return Open(adopt); }

    CommandResult GetDeviceInfo(OsHandle handle, DeviceInfo* info) override;
    // `upgradeType` picks the firmware-upgrade property set (0 or 1).
    CommandResult StartFWUpgrading(OsHandle handle, std::uint32_t codeSize,
                                   std::int32_t upgradeType,
                                   std::uint32_t* preferredChunkSize) override;
    CommandResult WriteFWData(OsHandle handle, std::uint32_t length, std::int32_t upgradeType,
                              const std::uint8_t* data) override;
    CommandResult CompleteFWUpgrading(OsHandle handle, std::int32_t upgradeType) override;

  private:
    // The discovery's filter query: sent directly, so a foreign filter
    // causes no error text.
    bool FilterAnswersQuery(OsHandle filter);
};

}  // namespace tavrin
