// CDuvantDevice: the program's one connection to the Tavrin, over the legacy
// driver ("\\.\oxusb") or the kernel-streaming audio driver's render filter.
// It opens the device on the first transport that finds it (in the order of
// device/transport_registry.h), holds the handle, and hands each command to
// that transport (device/transport.h); the requests and replies are the
// transport's business.
#pragma once

#include <cstdint>

#include "device/command_result.h"
#include "device/device_info.h"
#include "device/request_path.h"
#include "device/transport.h"
#include "device/transport_registry.h"
#include "log/diagnostic_log.h"
#include "platform/device_side.h"

namespace tavrin {

class CDuvantDevice {
  public:
    // Requests go to `device` and what they come to is logged to `log`. Both
    // must outlive the object. A request the platform refuses comes back in
    // the command's result for the caller to show (ShowRequestError).
    CDuvantDevice(const DeviceSide& device, DiagnosticLog& log);
    ~CDuvantDevice();  // closes Handle
    CDuvantDevice(const CDuvantDevice&) = delete;
    CDuvantDevice& operator=(const CDuvantDevice&) = delete;

    // Connection.
    // Opens the device on the first transport that finds it: the legacy
    // driver when it answers, else the first render filter that answers the
    // information query. Returns the number of the transport it opened (0
    // legacy, 1 AVStream), and 0 when nothing was found: callers learn
    // whether a device is there from GetDeviceCount, not from this value.
    int Open();
    // The AVStream discovery alone.
    bool InitForAVStream();
    // Sets `count` to 1 when a device answers on the object's transport,
    // else 0; returns 0 or -1 alike. Kept: the device's own signature; the
    // dialog reads the count alone.
    int GetDeviceCount(std::uint32_t* count);
    void Close();

    // Information query.
    CommandResult GetDeviceInfo(DeviceInfo* info);

    // Firmware upgrade commands.
    CommandResult StartFWUpgrading(std::uint32_t codeSize, std::int32_t upgradeType,
                                   std::uint32_t* preferredChunkSize);
    CommandResult WriteFWData(std::uint32_t length, std::int32_t upgradeType,
                              const std::uint8_t* data);
    CommandResult CompleteFWUpgrading(std::int32_t upgradeType);
    // The legacy driver's abort on either transport (DeviceTransport says why).
    CommandResult AbortFWUpgrading();

    // Driver status probe: 1 when the driver of a device whose hardware ID
    // holds both texts is loaded. No request to the device: it asks the
    // object's device database (device/driver_probe.h) and logs to its log,
    // so it answers on a closed object too.
    int IsDriverLoaded(const char* hardwareIdText, const char* interfaceTag);

    OsHandle Handle() const { return Handle_; }
    // The transport of the last handle opened; Legacy before any. Outlives
    // Close and an Open that finds nothing.
    Transport GetTransport() const { return transport_->Kind(); }

  private:
    // Opens the device on `transport`; its handle replaces the object's.
    bool OpenOn(DeviceTransport& transport);
    // Makes `handle` the object's handle, closing one it already holds, and
    // `transport` the one its commands go to.
    void AdoptHandle(OsHandle handle, DeviceTransport& transport);
    HandleAdopter AdopterFor(DeviceTransport& transport);

    const DeviceSide device_;
    DiagnosticLog& log_;
    RequestPath requests_;
    TransportRegistry transports_;
    DeviceTransport* transport_;
    OsHandle Handle_ = kInvalidHandle;
};

}  // namespace tavrin
