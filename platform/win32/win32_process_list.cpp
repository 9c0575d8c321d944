#include "platform/win32/win32_process_list.h"

#include "platform/win32/windows_include.h"

// After windows.h, whose types it uses.
#include <tlhelp32.h>

namespace tavrin {

// The entry size the snapshot API checks in dwSize (th32DefaultHeapID is
// pointer-sized).
#if defined(_WIN64)
static_assert(sizeof(PROCESSENTRY32) == 304, "64-bit process entry");
#else
static_assert(sizeof(PROCESSENTRY32) == 296, "32-bit process entry");
#endif

std::vector<std::string> Win32ProcessList::RunningProcessImageNames() {
    std::vector<std::string> names;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return names;

    PROCESSENTRY32 entry{};
    static_assert(sizeof entry.szExeFile[0] == 1, "the ANSI snapshot entry is expected");
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        names.emplace_back(entry.szExeFile);
    }
    CloseHandle(snapshot);
    return names;
}

}  // namespace tavrin
