/*
 * Passes device requests to Windows and turns each outcome into plain values. A handle from Open
 * can serve many Control calls and stays open until the caller gives it to Close.
 */
#include "platform/win32/win32_kernel_io.h"

#include "platform/win32/windows_include.h"

namespace tavrin {

namespace {

HANDLE ToHandle(OsHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

OsHandle Win32KernelIo::Open(const std::string& path) {
    // No sharing: the drivers accept the second open GetDeviceCount makes.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    return reinterpret_cast<OsHandle>(handle);  // INVALID_HANDLE_VALUE is kInvalidHandle
}

void Win32KernelIo::Close(OsHandle handle) {
    CloseHandle(ToHandle(handle));
}

IoResult Win32KernelIo::Control(OsHandle handle, std::uint32_t code, const void* input,
                                std::uint32_t inputSize, void* output, std::uint32_t outputSize) {
    DWORD returned = 0;
    // The null last argument makes the call wait for the driver, which suits a handle opened
    // without the overlapped flag.
    const BOOL ok = DeviceIoControl(ToHandle(handle), code, const_cast<void*>(input), inputSize,
                                    output, outputSize, &returned, nullptr);
    IoResult result;
    result.ok = ok != FALSE;
    result.bytesReturned = result.ok ? returned : 0;
    // Read before another system call can overwrite the thread's error code.
    result.error = result.ok ? kErrorSuccess : GetLastError();
    return result;
}

std::string Win32KernelIo::ErrorText(std::uint32_t error) {
    char* text = nullptr;
    // The system allocates the text, so it takes the address of the pointer, and LocalFree must
    // release the buffer. When no text is found the message stays empty.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
        nullptr, error, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message;
    if (length != 0 && text != nullptr) message.assign(text, length);
    if (text != nullptr) LocalFree(text);
    return message;
}

}  // namespace tavrin
