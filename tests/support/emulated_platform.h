// An emulated Tavrin on the virtual clock with the program's resources, a
// FakeUi, a stand-in process host and logs kept in memory: the platform a
// test wraps a recorder or a replay around.
#pragma once

#include <memory>
#include <string>

#include "doubles/memory_log_files.h"
#include "doubles/stand_ins.h"
#include "emulator/emulator.h"
#include "emulator/virtual_clock.h"
#include "log/diagnostic_log.h"
#include "platform/platform.h"
#include "support/fake_ui.h"
#include "support/program_resources.h"

namespace tavrin {

struct EmulatedPlatform {
    // `emulator` is null when the scenario is refused; `error` says why.
    explicit EmulatedPlatform(const std::string& scenario)
        : emulator(Emulator::FromText(scenario, clock, &error)) {}

    // The emulator's device side with this host side.
    Platform Base() { return Platform{emulator->deviceSide(), Host()}; }
    HostSide Host() { return HostSide{logs, host, *resources, ui}; }

    VirtualClock clock;
    std::string error;
    std::unique_ptr<Emulator> emulator;
    MemoryLogFileSystem logs;
    StandInProcessHost host;
    FakeUi ui;
    std::unique_ptr<Resources> resources = MakeProgramResources();
    DiagnosticLog log{clock, logs};
};

}  // namespace tavrin
