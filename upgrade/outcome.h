// How an upgrade attempt ends. The run returns one of these; what each one
// shows (exit code, box, texts, buttons) is the outcome table of ui/outcome.h.
#pragma once

namespace tavrin {

enum class Outcome {
    NoDevice,
    MoreThanOneDevice,
    UnsupportedDevice,
    UpgradeNotAllowed,
    SameVersion,
    DeviceNewer,
    WorkerNotStarted,
    PlayerRunning,
    ImageUnavailable,
    StartRefused,
    ChunkFailed,
    CompletionFailed,
    Upgraded,
};

}  // namespace tavrin
