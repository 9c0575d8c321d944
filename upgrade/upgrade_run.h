// The upgrade run: the media-player check, the image, the start (the device
// retries it while it is not ready), the chunk loop, and the completion or
// the abort. A plain function over the device that returns what happened;
// showing that is the caller's business.
#pragma once

#include <cstdint>
#include <memory>

#include "device/command_result.h"
#include "device/duvant_device.h"
#include "log/diagnostic_log.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "upgrade/outcome.h"
#include "upgrade/progress_sink.h"

namespace tavrin {

// A zero-filled block of `size` bytes, or null when the memory cannot be had.
// Never throws: the run takes it on the upgrade worker.
using ImageAllocator = std::unique_ptr<std::uint8_t[]> (*)(std::uint32_t size);
std::unique_ptr<std::uint8_t[]> AllocateImageBuffer(std::uint32_t size);

struct UpgradeRunParts {
    CDuvantDevice& device;
    ProcessList& processes;
    Resources& resources;    // the carried image
    ProgressSink& progress;  // Begin once the device has accepted the start
    DiagnosticLog& log;
    // A request the platform refused is shown through `requestErrors` as
    // soon as its command returns, unless the run is silent.
    bool silent;
    RequestErrorNotice requestErrors;
    ImageAllocator allocateImage = AllocateImageBuffer;
};

// One upgrade run with `upgradeType`. The run's copy of the image is freed
// before it returns. After the completion request the device is closed; after
// a failed chunk it is left open with the upgrade aborted.
Outcome RunUpgrade(const UpgradeRunParts& parts, std::int32_t upgradeType);

}  // namespace tavrin
