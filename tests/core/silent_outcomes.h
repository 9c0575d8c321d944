// Every outcome of a silent run on the emulated Tavrin, with the scenario that
// brings it about and the exit code it ends with: the end-to-end tests run
// it, and the documentation's exit-code tables are checked against it.
#pragma once

#include <cstdint>

#include "app/result_codes.h"
#include "core/ui_fixture.h"

namespace tavrin {

struct SilentRow {
    const char* name;
    const char* scenario;
    bool missingImage;
    std::int32_t exitCode;
    bool upgradeCompleted;  // end code 8: the re-detection decides
    TraceShape trace;
};

inline const SilentRow kSilentRows[] = {
    {"Upgraded", "firmware=01001B58", false, ResultSuccess, true, {TraceShape::Completed}},
    {"SameVersion", "firmware=01001B59", false, ResultSameVersion, false, {TraceShape::NoUpgrade}},
    {"DeviceNewer", "firmware=01001B5A", false, ResultDeviceNewer, false, {TraceShape::NoUpgrade}},
    {"DriverNotBack",
     "firmware=01001B58;reload=never",
     false,
     ResultDriverNotLoaded,
     true,
     {TraceShape::CompletedNotBack}},
    {"UnsupportedProduct",
     "product=7A10",
     false,
     ResultUnsupportedDevice,
     false,
     {TraceShape::NoUpgrade}},
    {"LumivoxRunning",
     "firmware=01001B58;lumivox=1",
     false,
     ResultPlayerRunning,
     false,
     {TraceShape::NoUpgrade}},
    {"ChunkFailsAtTheDriver",
     "firmware=01001B58;fail=data@5",
     false,
     ResultWriteFailed,
     false,
     {TraceShape::Aborted, 5}},
    {"ChunkRejected",
     "firmware=01001B58;reject=data@3=7",
     false,
     ResultWriteFailed,
     false,
     {TraceShape::Aborted, 3}},
    {"FirstChunkFails",
     "firmware=01001B58;fail=data@1",
     false,
     ResultWriteFailed,
     false,
     {TraceShape::Aborted, 1}},
    {"StartFails",
     "firmware=01001B58;fail=start",
     false,
     ResultStartFailed,
     false,
     {TraceShape::StartRefused, 1}},
    {"NeverReady",
     "firmware=01001B58;not_ready=6",
     false,
     ResultStartFailed,
     false,
     {TraceShape::StartRefused, 6}},
    {"CompletionFails",
     "firmware=01001B58;fail=stop",
     false,
     ResultUpgradeFailed,
     false,
     {TraceShape::CompletionFailed}},
    {"ImageMissing",
     "firmware=01001B58",
     true,
     ResultUpgradeFailed,
     false,
     {TraceShape::NoUpgrade}},
};

}  // namespace tavrin
