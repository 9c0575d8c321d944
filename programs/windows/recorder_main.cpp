// TavrinUpgradeRecorder.exe: a maintainer's build of TavrinUpgrade.exe, never
// shipped. It is the product with one addition: when TAVRIN_RECORD names a
// file, every call the program makes to the device side (driver requests,
// the device database, the media-player check, the clock's sleeps) and what
// came back is written there, for replay against later builds.

#include <string>

#include "platform/win32/win32_environment.h"
#include "platform/win32/windows_include.h"
#include "programs/emulated_run.h"
#include "programs/recorded_run.h"
#include "programs/windows/windows_program.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // As the emulator-backed program's wrong scenario: a recording that could
    // never be made is refused before the device is touched, so that its one
    // upgrade is not spent unrecorded. The variable is read through the wide
    // API: its path may hold any character of the user's.
    const std::string recordPath = tavrin::EnvironmentText(L"TAVRIN_RECORD");
    const std::string refusal = tavrin::RecordingRefusal(recordPath, "");
    if (!refusal.empty()) {
        tavrin::ShowStartError("TavrinUpgradeRecorder", refusal);
        return tavrin::kBadScenarioStatus;
    }
    tavrin::RealDeviceSide device;
    tavrin::WindowsHost host;
    return static_cast<int>(tavrin::RunRecordedProgram(device.Side(), host.Side(),
                                                       {tavrin::ProgramArguments()}, recordPath,
                                                       tavrin::MakeFlashDialog));
}
