// Kernel I/O seam: handles to the device's drivers and requests on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace tavrin {

struct IoResult {
    bool ok = false;                  // DeviceIoControl returned TRUE
    std::uint32_t bytesReturned = 0;  // reply bytes the driver wrote
    std::uint32_t error = 0;          // GetLastError after a failure, 0 on success
};

class KernelIo {
public:
    virtual ~KernelIo() = default;

    // CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL).
    // kInvalidHandle when the path cannot be opened.
    virtual OsHandle Open(const std::string& path) = 0;

    // CloseHandle.
    virtual void Close(OsHandle handle) = 0;

    // DeviceIoControl, synchronous. Either area may be null with size 0.
    // A request on kInvalidHandle fails with ERROR_INVALID_HANDLE.
    virtual IoResult Control(OsHandle handle, std::uint32_t code, const void* input,
                             std::uint32_t inputSize, void* output,
                             std::uint32_t outputSize) = 0;

    // FormatMessageA(FROM_SYSTEM | IGNORE_INSERTS, ..., LANG_USER_DEFAULT):
    // the platform's text for an error code; empty when it has none.
    virtual std::string ErrorText(std::uint32_t error) = 0;
};

}  // namespace tavrin
