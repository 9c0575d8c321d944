// Runs one case of the product against the test driver, under wine:
//   run_product.exe [--lumivox] [--busy] <program> [arguments...]
// waits until the test driver has loaded its scenario and started its device
// nodes, then runs <program> with the arguments in the current folder and
// prints its whole 32-bit exit code ("exit 0x80000001"), which the shell
// under wine would cut to 8 bits. With --lumivox a copy of this program
// named lumivox2.exe idles beside it while <program> runs, so that the
// product's process walk finds the media player. With --busy it holds the
// upgrade's single-instance mutex while <program> runs, as a running upgrade
// does. Test code only.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/flash_app.h"
#include "tests/wine/driver/test_driver_ready.h"

namespace {

std::string Quoted(const char* argument) {
    return std::string("\"") + argument + "\"";
}

bool Start(const std::string& commandLine, PROCESS_INFORMATION* process) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string line = commandLine;
    return CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          process) != 0;
}

// A copy of this program named lumivox2.exe, idling until it is ended.
bool StartLumivox(PROCESS_INFORMATION* process) {
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) return false;
    if (!CopyFileA(self, "lumivox2.exe", FALSE)) return false;
    return Start("lumivox2.exe --idle", process);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--idle") {
        Sleep(INFINITE);
        return 0;
    }
    int first = 1;
    const bool lumivox = argc > first && std::string(argv[first]) == "--lumivox";
    if (lumivox) ++first;
    const bool busy = argc > first && std::string(argv[first]) == "--busy";
    if (busy) ++first;
    if (first >= argc) {
        std::fprintf(stderr, "usage: run_product.exe [--lumivox] [--busy] <program> [arguments...]\n");
        return 2;
    }
    const std::string notReady = tavrin::wine::WaitForTestDriver();
    if (!notReady.empty()) {
        std::printf("%s\n", notReady.c_str());
        return 3;
    }

    // The lock as the upgrade takes it; the program must find it held.
    HANDLE lock = nullptr;
    if (busy) {
        lock = CreateMutexA(nullptr, TRUE, tavrin::kSingleInstanceMutexName);
        if (lock == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
            std::printf("cannot hold the single-instance mutex (error %lu)\n", GetLastError());
            return 4;
        }
    }

    PROCESS_INFORMATION player{};
    if (lumivox && !StartLumivox(&player)) {
        std::printf("cannot start lumivox2.exe (error %lu)\n", GetLastError());
        return 4;
    }
    std::string commandLine = Quoted(argv[first]);
    for (int i = first + 1; i < argc; ++i) commandLine += " " + std::string(argv[i]);
    PROCESS_INFORMATION product{};
    const bool started = Start(commandLine, &product);
    const DWORD startError = started ? 0 : GetLastError();
    DWORD exitCode = 0;
    if (started) {
        WaitForSingleObject(product.hProcess, INFINITE);
        GetExitCodeProcess(product.hProcess, &exitCode);
        CloseHandle(product.hThread);
        CloseHandle(product.hProcess);
    }
    if (lumivox) {
        TerminateProcess(player.hProcess, 0);
        WaitForSingleObject(player.hProcess, INFINITE);
        CloseHandle(player.hThread);
        CloseHandle(player.hProcess);
    }
    if (lock != nullptr) CloseHandle(lock);
    if (!started) {
        std::printf("cannot start %s (error %lu)\n", argv[first], startError);
        return 4;
    }
    std::printf("exit 0x%08lX\n", exitCode);
    std::fflush(stdout);
    return 0;
}
