// The run of a program with the emulated Tavrin as its device side, composed
// once for the Linux console program and TavrinUpgradeEmu.exe: the emulator
// built from the scenario (TAVRIN_EMU), the recording checked and made when
// asked (TAVRIN_RECORD), the run on the program's own host, and the replay's
// verdict at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "programs/program_run.h"

namespace tavrin {

// 64 (EX_USAGE): a wrong scenario, or a recording that could never be made;
// distinct from every status a run can end with.
constexpr int kBadScenarioStatus = 64;
// 65 (EX_DATAERR): the run did not ask what the replayed recording holds.
constexpr int kReplayDifferStatus = 65;

struct EmulatedRunRequest {
    std::string scenario;                // the text of TAVRIN_EMU; empty: the defaults
    std::string recordPath;              // the text of TAVRIN_RECORD; empty: not recorded
    std::vector<std::string> arguments;  // without the program's own path
};

// Where the run's words go: why it does not start, and a note beside it (the
// replay's cut, the replay's difference).
struct EmulatedRunMessages {
    std::function<void(const std::string& text)> refuse;
    std::function<void(const std::string& text)> note;
};

// The application's run on the host the program hands in.
using RunOnHost =
    std::function<std::int32_t(const HostSide& host, const MainDialogMaker& makeDialog)>;

// The program's part: builds its host, calls `run` on it once, takes the host
// down and returns the process's exit status made from the run's exit code.
using ProgramHost = std::function<int(const RunOnHost& run)>;

// The whole emulator-backed run; returns the process's exit status:
// kBadScenarioStatus before any host exists, kReplayDifferStatus after the
// host is gone, otherwise what `host` made of the run. `realClock` serves a
// scenario with clock=real. The scenario's lock key names the run's
// single-instance lock.
int RunEmulatedProgram(const EmulatedRunRequest& request, Clock& realClock,
                       const EmulatedRunMessages& messages, const ProgramHost& host);

}  // namespace tavrin
