// TavrinUpgrade.exe: the product, on the real device side. It reads no
// environment variable: its configuration is the command line alone.

#include "platform/win32/windows_include.h"
#include "programs/program_run.h"
#include "programs/windows/windows_program.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    tavrin::RealDeviceSide device;
    tavrin::WindowsHost host;
    // The whole 32 bits: 0x80000001 leaves the process as 2,147,483,649.
    return static_cast<int>(tavrin::RunProgram(
        device.Side(), host.Side(), {tavrin::ProgramArguments()}, tavrin::MakeFlashDialog));
}
