// The device paths the emulated host offers: the legacy device name and the
// render filters of the Tavrin and of other makers' devices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/scenario.h"

namespace tavrin {

constexpr char kLegacyDevicePath[] = "\\\\.\\oxusb";

struct RenderFilter {
    std::string path;
    bool tavrin = false;
    std::uint32_t index = 0;  // among the Tavrin's filters, or among the others
};

// Every render filter the scenario's host can have, in enumeration order:
// other makers' filters first, then the Tavrin's (none on a host without its
// kernel-streaming driver).
std::vector<RenderFilter> RenderFilters(const Scenario& scenario);

bool HasLegacyDevice(const Scenario& scenario);

// Device paths compare without regard to ASCII case, as Windows names do.
bool SamePath(const std::string& a, const std::string& b);

}  // namespace tavrin
