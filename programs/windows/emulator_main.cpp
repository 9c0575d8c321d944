// TavrinUpgradeEmu.exe: the Windows program with the emulated Tavrin behind
// it, for testing and showing the program without a device. The run is the
// Linux console program's (programs/emulated_run.h): TAVRIN_EMU describes the
// emulator exactly as there, TAVRIN_RECORD records the run as there;
// everything else is the product's. Never shipped.

#include <cstdio>
#include <string>

#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_environment.h"
#include "platform/win32/windows_include.h"
#include "programs/emulated_run.h"
#include "programs/windows/windows_program.h"

namespace {

constexpr const char* kCaption = "TavrinUpgradeEmu";

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The variables are read through the wide API: their paths may hold any
    // character of the user's.
    const tavrin::EmulatedRunRequest request{tavrin::EnvironmentText(L"TAVRIN_EMU"),
                                             tavrin::EnvironmentText(L"TAVRIN_RECORD"),
                                             tavrin::ProgramArguments()};
    const tavrin::EmulatedRunMessages messages{
        [](const std::string& text) { tavrin::ShowStartError(kCaption, text); },
        // There is no console; wine and a debugger show standard error.
        [](const std::string& text) { std::fprintf(stderr, "%s: %s\n", kCaption, text.c_str()); }};
    tavrin::Win32Clock realClock;
    return tavrin::RunEmulatedProgram(
        request, realClock, messages, [](const tavrin::RunOnHost& run) {
            tavrin::WindowsHost host;
            return static_cast<int>(run(host.Side(), tavrin::MakeFlashDialog));
        });
}
