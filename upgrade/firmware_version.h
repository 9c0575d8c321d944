// The FirmwareVersion word and how the program writes it.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// A FirmwareVersion word taken apart: bits 31-24 major, 23-16 minor, 15-0 the
// packed date (bits 15-9 year within the century, 8-5 month, 4-0 day).
struct FirmwareVersionParts {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t date = 0;
};

FirmwareVersionParts SplitFirmwareVersion(std::uint32_t word);

inline int PackedDateYear(std::uint16_t date) {
    return date >> 9;
}
inline int PackedDateMonth(std::uint16_t date) {
    return (date >> 5) & 0xF;
}
inline int PackedDateDay(std::uint16_t date) {
    return date & 0x1F;
}

// "%d.%d.%02d%02d%02d" from major, minor, year, month and day: 0x01021B59
// gives "1.2.131025". A year of 100 or more takes three digits.
std::string FormatFirmwareVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t date);

}  // namespace tavrin
