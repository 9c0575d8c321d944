// Small value types shared by the seam and the code above it.
// Values only: nothing here is implemented elsewhere.
#pragma once

#include <cstdint>

namespace tavrin {

// Local wall-clock time, as GetLocalTime reports it.
struct LocalTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// A kernel handle as the Win32 API hands it out. kInvalidHandle is
// INVALID_HANDLE_VALUE: all bits set.
using OsHandle = std::intptr_t;
constexpr OsHandle kInvalidHandle = -1;

// Win32 error codes the core looks at, and the one a device side answers
// with once its device is gone.
constexpr std::uint32_t kErrorSuccess = 0;
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorInvalidFunction = 1;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorAlreadyExists = 183;
constexpr std::uint32_t kErrorResourceTypeNotFound = 1813;
constexpr std::uint32_t kErrorResourceNameNotFound = 1814;
constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

}  // namespace tavrin
