/*
 * Formats the two 16-bit identifiers with %04X, giving 21 characters plus the terminator, within
 * the 32-byte buffer.
 */
#include "ui/hardware_id.h"

#include <cstdio>

namespace tavrin {

std::string MakeHardwareIdText(std::uint16_t vendorId, std::uint16_t productId) {
    char text[32];
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X", static_cast<unsigned>(vendorId),
                  static_cast<unsigned>(productId));
    return text;
}

}  // namespace tavrin
