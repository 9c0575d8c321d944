// The USB hardware-ID text the driver status probe looks for.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// "USB\VID_vvvv&PID_pppp", four upper-case hex digits each.
std::string MakeHardwareIdText(std::uint16_t vendorId, std::uint16_t productId);

// Hardware IDs of the device's first USB interface carry this tag.
constexpr const char* kFirstInterfaceTag = "MI_00";

}  // namespace tavrin
