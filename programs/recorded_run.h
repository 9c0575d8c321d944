// A program's run with every call to its device side recorded, for the
// programs that may read TAVRIN_RECORD (the Linux console program,
// TavrinUpgradeEmu.exe and the maintainer's TavrinUpgradeRecorder.exe). Its
// own object file, so the product, which never refers to it, links none of
// the recorder.
#pragma once

#include <cstdint>
#include <string>

#include "programs/program_run.h"

namespace tavrin {

// Why the run may not record into `recordPath` (RecordingPathProblem;
// `replayPath` is the recording the run replays, `statePath` and `tracePath`
// the emulator's state and trace files, each empty for none), or empty
// when it may or when `recordPath` is empty. The program is then not to
// start: its one upgrade would go unrecorded.
std::string RecordingRefusal(const std::string& recordPath, const std::string& replayPath,
                             const std::string& statePath = std::string(),
                             const std::string& tracePath = std::string());

// RunProgram with the device side recorded into `recordPath` when it names a
// file (RecordingIfAsked); as RunProgram when it is empty.
std::int32_t RunRecordedProgram(const DeviceSide& device, const HostSide& host,
                                const RunSettings& settings, const std::string& recordPath,
                                const MainDialogMaker& makeDialog);

}  // namespace tavrin
