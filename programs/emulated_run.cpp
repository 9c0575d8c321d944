/*
 * A run passes through stages that share one Emulator: the constructor builds it and settles any
 * refusal, Run lends its device side to the recorded program, and MatchesReplay asks its replay
 * for the verdict. RunEmulatedProgram keeps that order and stops at a refusal before the host is
 * called.
 */
#include "programs/emulated_run.h"

#include "emulator/emulator.h"
#include "programs/recorded_run.h"

namespace tavrin {

EmulatedRun::EmulatedRun(const EmulatedRunRequest& request, Clock& realClock)
    : recordPath_(request.recordPath), settings_{request.arguments} {
    std::string error;
    emulator_ = Emulator::FromText(request.scenario, realClock, &error);
    if (!emulator_) {
        refusal_ = error;
        return;
    }
    error = RecordingRefusal(recordPath_, emulator_->scenario().replayPath,
                             emulator_->scenario().statePath, emulator_->scenario().tracePath);
    // The emulator stays in place here, unlike after a bad scenario, so it is the refusal and not
    // the pointer that says whether Run is allowed.
    if (!error.empty()) refusal_ = error;
    // A name of its own lets a test run beside any other copy on the machine.
    if (!emulator_->scenario().lock.empty()) settings_.lockName = emulator_->scenario().lock;
}

EmulatedRun::~EmulatedRun() = default;

std::string EmulatedRun::Note() const {
    const Replay* const replay = emulator_ ? emulator_->replay() : nullptr;
    return replay != nullptr ? replay->CutNote() : std::string();
}

std::int32_t EmulatedRun::Run(const HostSide& host, const MainDialogMaker& makeDialog) {
    return RunRecordedProgram(emulator_->deviceSide(), host, settings_, recordPath_, makeDialog);
}

bool EmulatedRun::MatchesReplay(std::string* difference) {
    Replay* const replay = emulator_->replay();
    // Without a replay there is nothing to compare: the result is true and the difference stays
    // untouched.
    return replay == nullptr || replay->Finish(difference);
}

int RunEmulatedProgram(const EmulatedRunRequest& request, Clock& realClock,
                       const EmulatedRunMessages& messages, const ProgramHost& host) {
    EmulatedRun run(request, realClock);
    if (run.Refusal()) {
        messages.refuse(*run.Refusal());
        return kBadScenarioStatus;
    }
    if (const std::string note = run.Note(); !note.empty()) messages.note(note);
    const int status = host([&](const HostSide& side, const MainDialogMaker& makeDialog) {
        return run.Run(side, makeDialog);
    });
    std::string difference;
    // A difference outranks the host's own status: even a run that ended with 0 gives
    // kReplayDifferStatus.
    if (!run.MatchesReplay(&difference)) {
        messages.note(difference);
        return kReplayDifferStatus;
    }
    return status;
}

}  // namespace tavrin
