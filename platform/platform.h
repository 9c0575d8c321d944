// The platform the core runs on: one implementation of each role, chosen
// where the program starts (or by a test) and handed down by reference.
#pragma once

#include "platform/clock.h"
#include "platform/device_db.h"
#include "platform/dialogs.h"
#include "platform/kernel_io.h"
#include "platform/log_file.h"
#include "platform/process.h"
#include "platform/resources.h"

namespace tavrin {

struct Platform {
    Clock& clock;
    LogFileSystem& logFiles;
    ProcessHost& process;
    ProcessList& processes;
    Resources& resources;
    KernelIo& io;
    DeviceDatabase& devices;
    Desktop& desktop;
    DialogHost& dialogs;
};

}  // namespace tavrin
