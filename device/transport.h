// DeviceTransport: one way of reaching the Tavrin's driver. Every transport
// offers the same operations with the same signatures, so CDuvantDevice
// holds the one it opened and hands each command to it without asking which
// it is. The transports Open tries, and their order, are listed in
// device/transport_registry.h.
#pragma once

#include <cstdint>
#include <functional>

#include "device/command_result.h"
#include "device/device_info.h"
#include "device/request_path.h"
#include "log/diagnostic_log.h"
#include "platform/device_side.h"

namespace tavrin {

// Which transport a handle belongs to. The numbers are the device's own:
// Open reports the number of the transport it opened.
enum class Transport : int { Legacy = 0, AVStream = 1 };

// The transport's word where a report names it: "legacy", "avstream".
const char* TransportName(Transport transport);

// Takes a handle a transport has opened: it becomes the device's handle, and
// the transport the one its commands go to.
using HandleAdopter = std::function<void(OsHandle handle)>;

class DeviceTransport {
  public:
    virtual ~DeviceTransport() = default;
    DeviceTransport(const DeviceTransport&) = delete;
    DeviceTransport& operator=(const DeviceTransport&) = delete;

    virtual Transport Kind() const = 0;

    // Connection. Open finds the device on this transport and hands its
    // handle to `adopt`; false, with nothing adopted, when the device does
    // not answer here. Present says whether it answers now (GetDeviceCount);
    // a transport that can only tell by finding the device again adopts the
    // handle it finds, as Open does.
    virtual bool Open(const HandleAdopter& adopt) = 0;
    virtual bool Present(const HandleAdopter& adopt) = 0;

    // The commands on `handle`, a handle this transport opened. An
    // `upgradeType` a transport has no use for is ignored.
    virtual CommandResult GetDeviceInfo(OsHandle handle, DeviceInfo* info) = 0;
    virtual CommandResult StartFWUpgrading(OsHandle handle, std::uint32_t codeSize,
                                           std::int32_t upgradeType,
                                           std::uint32_t* preferredChunkSize) = 0;
    virtual CommandResult WriteFWData(OsHandle handle, std::uint32_t length,
                                      std::int32_t upgradeType, const std::uint8_t* data) = 0;
    virtual CommandResult CompleteFWUpgrading(OsHandle handle, std::int32_t upgradeType) = 0;

    // The abort has no form of its own on any transport: the legacy
    // driver's control code goes out on whichever handle is open, a filter's
    // too. Not virtual, so no transport can send anything else.
    CommandResult AbortFWUpgrading(OsHandle handle);

  protected:
    DeviceTransport(const DeviceSide& device, RequestPath& requests, DiagnosticLog& log)
        : device_(device), requests_(requests), log_(log) {}

    const DeviceSide device_;
    RequestPath& requests_;
    DiagnosticLog& log_;
};

}  // namespace tavrin
