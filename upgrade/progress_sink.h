// Progress of an upgrade run. The chunk loop reports to a ProgressSink and
// never draws anything itself; the dialog's bar and the progress strip are
// sinks of the user interface.
#pragma once

#include <cstdint>

namespace tavrin {

class ProgressSink {
  public:
    virtual ~ProgressSink() = default;

    // The device accepted the start; the run is about to write `steps` chunks.
    virtual void Begin(std::uint32_t steps) = 0;

    // One more chunk was accepted.
    virtual void Step() = 0;

    // The writing is over, all chunks written or not. Nothing of the sink
    // stays on the screen that should not outlive the run.
    virtual void End() = 0;
};

}  // namespace tavrin
