// Kernel I/O on Windows: CreateFileA, DeviceIoControl, CloseHandle and the
// system's message texts.
#pragma once

#include "platform/kernel_io.h"

namespace tavrin {

class Win32KernelIo : public KernelIo {
  public:
    OsHandle Open(const std::string& path) override;
    void Close(OsHandle handle) override;
    IoResult Control(OsHandle handle, std::uint32_t code, const void* input,
                     std::uint32_t inputSize, void* output, std::uint32_t outputSize) override;
    std::string ErrorText(std::uint32_t error) override;
};

}  // namespace tavrin
