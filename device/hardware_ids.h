// Hardware IDs: the text the driver status probe looks for, and the lists
// the configuration manager returns (a multi-string of zero-terminated
// strings ended by an empty one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

// "USB\VID_vvvv&PID_pppp", four upper-case hex digits each.
std::string MakeHardwareIdText(std::uint16_t vendorId, std::uint16_t productId);

// Hardware IDs of the device's first USB interface carry this tag.
constexpr const char* kFirstInterfaceTag = "MI_00";

// The strings of the list held in the `size` bytes at `buffer`, in order, up
// to the empty string that ends it. Never reads past `size` bytes: a list
// without its ending, or a last string without its zero, ends at the buffer's
// end.
std::vector<std::string> SplitHardwareIds(const char* buffer, std::size_t size);

// ASCII a-z to A-Z; every other byte as it is.
std::string ToUpperAscii(std::string text);

// True when `hardwareId` contains both texts, each anywhere, case-sensitive.
bool HardwareIdMatches(const std::string& hardwareId, const char* hardwareIdText,
                       const char* interfaceTag);

}  // namespace tavrin
