// The run every program makes once it has chosen its device side and its
// host: the diagnostic log, the main dialog, the application's whole life.
// The entry points under programs/linux and programs/windows only choose.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/flash_app.h"
#include "app/main_dialog.h"
#include "log/diagnostic_log.h"
#include "platform/platform.h"

namespace tavrin {

// Makes the main dialog of a run on `platform`, logging to `log`.
using MainDialogMaker =
    std::function<std::unique_ptr<MainDialog>(Platform& platform, DiagnosticLog& log)>;

// The product's main dialog, as it is.
std::unique_ptr<MainDialog> MakeFlashDialog(Platform& platform, DiagnosticLog& log);

struct RunSettings {
    std::vector<std::string> arguments;  // without the program's own path
    // Copies with the same name exclude each other.
    std::string lockName = kSingleInstanceMutexName;
};

// The application's whole life on `device` and `host`; returns its 32-bit
// exit code.
std::int32_t RunProgram(const DeviceSide& device, const HostSide& host, const RunSettings& settings,
                        const MainDialogMaker& makeDialog);

// RunProgram's part after the platform and the log exist, shared with the
// recorded run.
std::int32_t RunApplication(Platform& platform, DiagnosticLog& log, const RunSettings& settings,
                            const MainDialogMaker& makeDialog);

}  // namespace tavrin
