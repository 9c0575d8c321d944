// TavrinUpgradeEmu.exe: the Windows program with the emulated Tavrin behind
// it, for testing and showing the program without a device. The device side
// comes from the emulator, described by the TAVRIN_EMU variable exactly as
// for the Linux console program (TAVRIN_RECORD records the run as there);
// everything else is the product's. Never shipped.

#include "platform/win32/windows_include.h"
#undef MessageBox

#include <cstdio>
#include <memory>
#include <string>

#include "platform/emu/emulator.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_environment.h"
#include "programs/windows/windows_program.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // 64 (EX_USAGE): distinct from every code a run can end with.
    constexpr int kBadScenarioCode = 64;
    constexpr int kReplayDifferCode = 65;
    constexpr const char* kCaption = "TavrinUpgradeEmu";

    // A wrong scenario ends the run before anything else, log file included.
    // The variable is read through the wide API: its paths may hold any
    // character of the user's.
    tavrin::Win32Clock realClock;
    std::string error;
    const std::unique_ptr<tavrin::Emulator> emulator =
        tavrin::Emulator::FromText(tavrin::EnvironmentText(L"TAVRIN_EMU"), realClock, &error);
    if (!emulator) {
        tavrin::ShowStartError(kCaption, error);
        return kBadScenarioCode;
    }
    const tavrin::PlatformWrap recording =
        tavrin::RecordingFromEnvironment(emulator->scenario().replayPath, &error);
    if (!error.empty()) {
        tavrin::ShowStartError(kCaption, error);
        return kBadScenarioCode;
    }
    // There is no console; wine and a debugger show standard error.
    if (emulator->replay() != nullptr && !emulator->replay()->CutNote().empty())
        std::fprintf(stderr, "%s: %s\n", kCaption, emulator->replay()->CutNote().c_str());

    const std::int32_t exitCode =
        tavrin::RunWindowsProgram(tavrin::DeviceSide{emulator->clock(), emulator->io(),
                                                     emulator->devices(), emulator->processes()},
                                  tavrin::ProgramArguments(), recording);
    // 65: the run did not ask what the replayed recording holds.
    std::string difference;
    if (emulator->replay() != nullptr && !emulator->replay()->Finish(&difference)) {
        std::fprintf(stderr, "%s: %s\n", kCaption, difference.c_str());
        return kReplayDifferCode;
    }
    return static_cast<int>(exitCode);
}
