// TavrinUpgradeRecorder.exe: a maintainer's build of TavrinUpgrade.exe, never
// shipped. It is the product with one addition: when TAVRIN_RECORD names a
// file, every call the program makes to the device side (driver requests,
// the device database, the media-player check, the clock's sleeps) and what
// came back is written there, for replay against later builds.

#include "platform/win32/windows_include.h"

#include "platform/win32/win32_program.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return static_cast<int>(tavrin::RunOnRealDevice(tavrin::RecordingFromEnvironment()));
}
