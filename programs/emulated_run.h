// The run of a program with the emulated Tavrin as its device side, composed
// once for the Linux console program and TavrinUpgradeEmu.exe: the emulator
// built from the scenario (TAVRIN_EMU), the recording checked and made when
// asked (TAVRIN_RECORD), the run on the program's own host, and the replay's
// verdict at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/result_codes.h"  // kBadScenarioStatus, kReplayDifferStatus
#include "programs/program_run.h"

namespace tavrin {

class Emulator;

struct EmulatedRunRequest {
    std::string scenario;                // the text of TAVRIN_EMU; empty: the defaults
    std::string recordPath;              // the text of TAVRIN_RECORD; empty: not recorded
    std::vector<std::string> arguments;  // without the program's own path
};

// The emulated run in the order it happens: the emulated world made from the
// request (a wrong scenario, or a recording that could never be made, refuses
// the run before anything else, log file included), the application's run on
// the program's host, then the replay's verdict.
class EmulatedRun {
  public:
    // `realClock` serves a scenario with clock=real.
    EmulatedRun(const EmulatedRunRequest& request, Clock& realClock);
    ~EmulatedRun();
    EmulatedRun(const EmulatedRun&) = delete;
    EmulatedRun& operator=(const EmulatedRun&) = delete;

    // Why the run may not start; none when it may.
    const std::optional<std::string>& Refusal() const { return refusal_; }
    // What to say before the run (the replayed recording's cut); may be empty.
    std::string Note() const;

    // The application's run on `host`, recorded when asked; its 32-bit exit
    // code. The scenario's lock key names the run's single-instance lock.
    // Only without a Refusal().
    std::int32_t Run(const HostSide& host, const MainDialogMaker& makeDialog);

    // After the run: false, with `difference` set, when the run did not ask
    // what the replayed recording holds.
    bool MatchesReplay(std::string* difference);

  private:
    const std::string recordPath_;
    RunSettings settings_;
    std::unique_ptr<Emulator> emulator_;
    std::optional<std::string> refusal_;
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

// The whole EmulatedRun for a program that builds its host in `host`;
// returns the process's exit status: kBadScenarioStatus before any host
// exists, kReplayDifferStatus after the host is gone, otherwise what `host`
// made of the run.
int RunEmulatedProgram(const EmulatedRunRequest& request, Clock& realClock,
                       const EmulatedRunMessages& messages, const ProgramHost& host);

}  // namespace tavrin
