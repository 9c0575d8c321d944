// The re-detection after an upgrade: wait for the device's driver to come
// back, reopen the device and read what it now runs. A plain function over
// the device, the clock and the log that returns what it found.
#pragma once

#include <cstdint>

#include "device/command_result.h"
#include "device/device_info.h"
#include "device/duvant_device.h"
#include "log/diagnostic_log.h"
#include "platform/clock.h"

namespace tavrin {

// Timing: a wait, then probes one second apart. The attempt counter runs from
// 5 to 24, so the probes fall at about 5, 6, ..., 24 s.
constexpr std::uint32_t kDriverReloadWaitMs = 5000;
constexpr std::uint32_t kDriverProbeIntervalMs = 1000;
constexpr int kFirstProbeAttempt = 5;
constexpr int kProbeAttemptLimit = 25;

struct Redetection {
    enum class Code {
        DriverNotLoaded,  // the driver did not come back in time
        InfoRead,         // the device is open again and `info` is what it reports
        InfoNotRead,      // the device is open again but did not answer the query
    };
    Code code = Code::DriverNotLoaded;
    DeviceInfo info;
};

// `productId` is the product read before the upgrade; the driver is looked
// for by the hardware ID made from it. Unless `silent`, a refused information
// query is shown through `requestErrors`.
Redetection RedetectDevice(CDuvantDevice& device, Clock& clock, DiagnosticLog& log,
                           std::uint16_t productId, bool silent,
                           const RequestErrorNotice& requestErrors);

}  // namespace tavrin
