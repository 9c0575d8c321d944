#include "programs/emulated_run.h"

#include <memory>

#include "emulator/emulator.h"
#include "programs/recorded_run.h"

namespace tavrin {

int RunEmulatedProgram(const EmulatedRunRequest& request, Clock& realClock,
                       const EmulatedRunMessages& messages, const ProgramHost& host) {
    // The emulated world comes first: a wrong scenario ends the run before
    // anything else, log file included.
    std::string error;
    const std::unique_ptr<Emulator> emulator =
        Emulator::FromText(request.scenario, realClock, &error);
    if (!emulator) {
        messages.refuse(error);
        return kBadScenarioStatus;
    }
    const std::string refusal = RecordingRefusal(
        request.recordPath, emulator->scenario().replayPath, emulator->scenario().statePath);
    if (!refusal.empty()) {
        messages.refuse(refusal);
        return kBadScenarioStatus;
    }
    Replay* const replay = emulator->replay();
    if (replay != nullptr && !replay->CutNote().empty()) messages.note(replay->CutNote());

    RunSettings settings{request.arguments};
    // A name of its own lets a test run beside any other copy on the machine.
    if (!emulator->scenario().lock.empty()) settings.lockName = emulator->scenario().lock;
    const DeviceSide device = emulator->deviceSide();
    const int status = host([&](const HostSide& side, const MainDialogMaker& makeDialog) {
        return RunRecordedProgram(device, side, settings, request.recordPath, makeDialog);
    });

    std::string difference;
    if (replay != nullptr && !replay->Finish(&difference)) {
        messages.note(difference);
        return kReplayDifferStatus;
    }
    return status;
}

}  // namespace tavrin
