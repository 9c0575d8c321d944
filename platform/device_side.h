// What stands between the program and the Tavrin: the drivers, the device
// database, the process list (the media player) and the clock the waits go
// to. The real system's, the emulator's or a recording's; a recorder wraps it
// whole.
#pragma once

#include "platform/clock.h"
#include "platform/device_db.h"
#include "platform/kernel_io.h"
#include "platform/process.h"

namespace tavrin {

struct DeviceSide {
    Clock& clock;
    KernelIo& io;
    DeviceDatabase& devices;
    ProcessList& processes;
};

}  // namespace tavrin
