// The legacy driver ("\\.\oxusb"): its own control codes, each request
// METHOD_BUFFERED (the system copies back only the bytes the driver
// reported, so a short count means the words never arrived).
#pragma once

#include <cstdint>

#include "device/command_result.h"
#include "device/device_info.h"
#include "device/request_path.h"
#include "log/diagnostic_log.h"
#include "platform/device_side.h"

namespace tavrin {

class LegacyTransport {
  public:
    LegacyTransport(const DeviceSide& device, RequestPath& requests, DiagnosticLog& log)
        : device_(device), requests_(requests), log_(log) {}

    // A handle to the driver, or kInvalidHandle when it does not answer.
    OsHandle Open();
    // Whether the driver answers an open of its own, closed again at once.
    bool Present();

    CommandResult GetDeviceInfo(OsHandle handle, DeviceInfo* info);
    CommandResult StartFWUpgrading(OsHandle handle, std::uint32_t codeSize,
                                   std::uint32_t* preferredChunkSize);
    CommandResult WriteFWData(OsHandle handle, std::uint32_t length, const std::uint8_t* data);
    CommandResult CompleteFWUpgrading(OsHandle handle);
    // The abort has no property form: this code goes out on either transport.
    CommandResult AbortFWUpgrading(OsHandle handle);

  private:
    const DeviceSide device_;
    RequestPath& requests_;
    DiagnosticLog& log_;
};

}  // namespace tavrin
