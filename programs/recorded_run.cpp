/*
 * Puts a recorder between the application and its device side, and offers a separate check to make
 * before the run.
 */
#include "programs/recorded_run.h"

#include <memory>

#include "record/recorder.h"

namespace tavrin {

std::string RecordingRefusal(const std::string& recordPath, const std::string& replayPath,
                             const std::string& statePath, const std::string& tracePath) {
    // With no recording asked for, the other paths are not looked at.
    return recordPath.empty() ? std::string()
                              : RecordingPathProblem(recordPath, replayPath, statePath, tracePath);
}

std::int32_t RunRecordedProgram(const DeviceSide& device, const HostSide& host,
                                const RunSettings& settings, const std::string& recordPath,
                                const MainDialogMaker& makeDialog) {
    const Platform direct{device, host};
    // Built on the direct platform, not the wrapped one, so the log's use of the clock does not go
    // through the recorder.
    DiagnosticLog log(direct.clock, direct.logFiles);
    // Declared after the log: the recorder, which reports to it, goes first.
    std::unique_ptr<Recorder> recorder;
    Platform platform = RecordingIfAsked(direct, recordPath.c_str(), log, &recorder);
    return RunApplication(platform, log, settings, makeDialog);
}

}  // namespace tavrin
