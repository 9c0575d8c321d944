// CDuvantDevice: the program's one connection to the Tavrin, over the legacy
// driver ("\\.\oxusb") or the kernel-streaming audio driver's render filter.
// Each transport's requests and replies are its own class's business; this
// one opens the device, holds the handle and hands each command to the
// transport it was opened on.
#pragma once

#include <cstdint>

#include "device/avstream_transport.h"
#include "device/command_result.h"
#include "device/device_info.h"
#include "device/legacy_transport.h"
#include "device/request_path.h"
#include "log/diagnostic_log.h"
#include "platform/device_side.h"

namespace tavrin {

enum class Transport : int { Legacy = 0, AVStream = 1 };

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
    // Remembers `silent` and opens the device: the legacy driver when it
    // answers, else the first render filter that answers the information
    // query. Returns 1 when the AVStream discovery found a filter, 0 in every
    // other case (legacy opened, or nothing found): callers learn whether a
    // device is there from GetDeviceCount, not from this value.
    int Open(bool silent);
    bool InitForAVStream();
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
    CommandResult AbortFWUpgrading();

    // Driver status probe: 1 when the driver of a device whose hardware ID
    // holds both texts is loaded. Uses none of the object's state.
    int IsDriverLoaded(const char* hardwareIdText, const char* interfaceTag);

    // Silent: a refused request's text is not even asked for.
    bool Silent() const { return requests_.Silent(); }
    OsHandle Handle() const { return Handle_; }
    Transport GetTransport() const { return Transport_; }

  private:
    // Makes `handle` the object's handle, closing one it already holds.
    void AdoptHandle(OsHandle handle, Transport transport);

    const DeviceSide device_;
    DiagnosticLog& log_;
    RequestPath requests_;
    LegacyTransport legacy_;
    AvStreamTransport avStream_;
    OsHandle Handle_ = kInvalidHandle;
    Transport Transport_ = Transport::Legacy;
};

}  // namespace tavrin
