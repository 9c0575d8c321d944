// The kernel-streaming audio driver's render filter: the Tavrin's property
// sets in KSPROPERTY requests, found by walking the render filters.
#pragma once

#include <cstdint>
#include <functional>

#include "device/command_result.h"
#include "device/device_info.h"
#include "device/request_path.h"
#include "log/diagnostic_log.h"
#include "platform/device_side.h"

namespace tavrin {

class AvStreamTransport {
  public:
    AvStreamTransport(const DeviceSide& device, RequestPath& requests, DiagnosticLog& log)
        : device_(device), requests_(requests), log_(log) {}

    // Finds the first render filter that answers the information query and
    // hands it to `adopt` while the filter list is still open, so the handle
    // it replaces is closed before the list is released, as it always was.
    // False when none answers. Logs each step the way log readers know it.
    bool Discover(const std::function<void(OsHandle filter)>& adopt);

    CommandResult GetDeviceInfo(OsHandle handle, DeviceInfo* info);
    CommandResult StartFWUpgrading(OsHandle handle, std::uint32_t codeSize,
                                   std::int32_t upgradeType, std::uint32_t* preferredChunkSize);
    CommandResult WriteFWData(OsHandle handle, std::uint32_t length, std::int32_t upgradeType,
                              const std::uint8_t* data);
    CommandResult CompleteFWUpgrading(OsHandle handle, std::int32_t upgradeType);

  private:
    // The discovery's filter query: sent directly, so a foreign filter
    // causes no error text.
    bool FilterAnswersQuery(OsHandle filter);

    const DeviceSide device_;
    RequestPath& requests_;
    DiagnosticLog& log_;
};

}  // namespace tavrin
