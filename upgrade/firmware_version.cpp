/*
 * Splits the packed version word into its fields and formats such fields as text.
 */
#include "upgrade/firmware_version.h"

#include <cstdio>

namespace tavrin {

// 0x01021B59 splits into major 1, minor 2 and date 0x1B59.
FirmwareVersionParts SplitFirmwareVersion(std::uint32_t word) {
    FirmwareVersionParts parts;
    parts.major = static_cast<std::uint16_t>((word >> 24) & 0xFF);
    parts.minor = static_cast<std::uint16_t>((word >> 16) & 0xFF);
    parts.date = static_cast<std::uint16_t>(word & 0xFFFF);
    return parts;
}

std::string FormatFirmwareVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t date) {
    // The longest text is 19 characters: two five-digit numbers, two dots and a seven-digit date,
    // since the packed year reaches 127.
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%02d%02d%02d", major, minor, PackedDateYear(date),
                  PackedDateMonth(date), PackedDateDay(date));
    return text;
}

}  // namespace tavrin
