// The platform the core runs on: one implementation of each role, chosen
// where the program starts (programs/) or by a test, and handed down by
// reference. Its implementations: platform/win32 (Windows), platform/posix
// and platform/console (the Linux console program) and the emulated Tavrin,
// which supplies a whole device side.
#pragma once

#include "platform/clock.h"
#include "platform/device_db.h"
#include "platform/kernel_io.h"
#include "platform/log_file.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/view.h"

namespace tavrin {

// What stands between the program and the Tavrin: the drivers, the device
// database, the process list (the media player) and the clock the waits go
// to. The real system's, the emulator's or a recording's; a recorder wraps it
// whole.
struct DeviceSide {
    Clock& clock;
    KernelIo& io;
    DeviceDatabase& devices;
    ProcessList& processes;
};

// The program's own surroundings: its log file, its process, what its
// executable carries and the user interface.
struct HostSide {
    LogFileSystem& logFiles;
    ProcessHost& process;
    Resources& resources;
    UserInterface& ui;
};

// Built as Platform{device, host}; every role is reached by its own name
// (platform.io, platform.ui).
struct Platform : DeviceSide, HostSide {};

}  // namespace tavrin
