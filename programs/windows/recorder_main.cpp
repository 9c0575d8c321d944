// TavrinUpgradeRecorder.exe: a maintainer's build of TavrinUpgrade.exe, never
// shipped. It is the product with one addition: when TAVRIN_RECORD names a
// file, every call the program makes to the device side (driver requests,
// the device database, the media-player check, the clock's sleeps) and what
// came back is written there, for replay against later builds.

#include "platform/win32/windows_include.h"

#include <string>

#include "platform/win32/win32_environment.h"
#include "programs/windows/windows_program.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // 64 (EX_USAGE), as the emulator-backed program's wrong scenario: a
    // recording that could never be made is refused before the device is
    // touched, so that its one upgrade is not spent unrecorded.
    constexpr int kCannotRecordCode = 64;
    std::string refusal;
    const tavrin::PlatformWrap recording = tavrin::RecordingFromEnvironment("", &refusal);
    if (!refusal.empty()) {
        tavrin::ShowStartError("TavrinUpgradeRecorder", refusal);
        return kCannotRecordCode;
    }
    return static_cast<int>(tavrin::RunOnRealDevice(recording));
}
