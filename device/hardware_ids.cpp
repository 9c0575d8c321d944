/*
 * Builds the hardware ID text to look for and splits, upper-cases and searches the IDs a device
 * reports. The search is case-sensitive, so ProbeDriverLoaded upper-cases each ID first.
 */
#include "device/hardware_ids.h"

#include <cstdio>
#include <cstring>

namespace tavrin {

std::string MakeHardwareIdText(std::uint16_t vendorId, std::uint16_t productId) {
    char text[32];
    // Zero-padded upper-case hex: 0x12 and 0xAB give USB\VID_0012&PID_00AB, 21 characters, which
    // fits the buffer.
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X", static_cast<unsigned>(vendorId),
                  static_cast<unsigned>(productId));
    return text;
}

std::vector<std::string> SplitHardwareIds(const char* buffer, std::size_t size) {
    std::vector<std::string> ids;
    std::size_t pos = 0;
    // An empty string ends the list: "AB\0C\0\0" yields AB at 0 and C at 3, then stops at 5. An
    // unterminated last string runs to `size`, and the step past it ends the loop.
    while (pos < size && buffer[pos] != '\0') {
        const void* end = std::memchr(buffer + pos, '\0', size - pos);
        const std::size_t length =
            end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - buffer) - pos
                           : size - pos;
        ids.emplace_back(buffer + pos, length);
        pos += length + 1;  // the next string starts right after this one's zero
    }
    return ids;
}

std::string ToUpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool HardwareIdMatches(const std::string& hardwareId, const char* hardwareIdText,
                       const char* interfaceTag) {
    return hardwareId.find(hardwareIdText) != std::string::npos &&
           hardwareId.find(interfaceTag) != std::string::npos;
}

}  // namespace tavrin
