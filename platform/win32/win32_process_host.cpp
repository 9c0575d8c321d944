#include "platform/win32/win32_process_host.h"

#include "platform/win32/windows_include.h"

namespace tavrin {

void Win32ProcessHost::RaisePriority() {
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);  // failure changes nothing
}

bool Win32ProcessHost::CreateSingleInstanceMutex(const std::string& name, bool* alreadyExists) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    const DWORD error = GetLastError();  // read at once, before anything can change it
    *alreadyExists = false;
    if (mutex == nullptr) {
        // A copy started by another user holds a mutex whose security keeps
        // us out: the name is taken all the same.
        if (error != ERROR_ACCESS_DENIED) return false;
        *alreadyExists = true;
        return true;
    }
    *alreadyExists = error == ERROR_ALREADY_EXISTS;
    return true;
}

}  // namespace tavrin
