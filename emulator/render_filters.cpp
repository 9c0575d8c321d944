/*
 * Makes up the device paths of the host's render filters from a scenario, and compares such paths.
 * RenderFilters builds each path from the filter's index within its own group, so the same
 * scenario gives the same list each time.
 */
#include "emulator/render_filters.h"

#include <cstdio>

namespace tavrin {

namespace {

constexpr char kRenderClass[] = "{65e8773e-8f56-11d0-a3b9-00a0c9223196}";

std::string OtherFilterPath(std::uint32_t index) {
    char path[160];
    // Even indexes give an hdaudio path and odd ones a usb path. The index also goes into the
    // instance part as four hex digits, which keeps paths of the same kind apart: 1 gives 0001 and
    // 3 gives 0003.
    if (index % 2 == 0) {
        std::snprintf(path, sizeof path,
                      "\\\\?\\hdaudio#func_01&ven_10ec&dev_0887&subsys_10438445&rev_1003#"
                      "4&1c2f8a33&0&%04x#%s\\rearlineoutwave",
                      static_cast<unsigned>(index), kRenderClass);
    } else {
        std::snprintf(path, sizeof path,
                      "\\\\?\\usb#vid_0d8c&pid_0014&mi_00#7&31b9e2c4&0&%04x#%s\\global",
                      static_cast<unsigned>(index), kRenderClass);
    }
    return path;
}

std::string TavrinFilterPath(std::uint16_t product, std::uint32_t index) {
    static const char* const kReferences[] = {"speaker", "spdif"};
    char path[160];
    // The Tavrin's paths share one device instance and differ only in the last part: index 0 ends
    // in speaker, 1 in spdif. An index of 2 would repeat the first path.
    std::snprintf(path, sizeof path, "\\\\?\\usb#vid_%04x&pid_%04x&mi_00#7&2f1c3a5b&0&0000#%s\\%s",
                  static_cast<unsigned>(TAVRIN_VENDOR_ID & 0xFFFF), static_cast<unsigned>(product),
                  kRenderClass, kReferences[index % 2]);
    return path;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::vector<RenderFilter> RenderFilters(const Scenario& scenario) {
    std::vector<RenderFilter> filters;
    for (std::uint32_t i = 0; i < scenario.otherFilters; ++i)
        filters.push_back({OtherFilterPath(i), false, i});
    // Legacy and None add nothing here, so such a host lists the other makers' filters alone.
    if (scenario.transport == EmuTransport::AVStream || scenario.transport == EmuTransport::Both) {
        for (std::uint32_t i = 0; i < scenario.filters; ++i)
            filters.push_back({TavrinFilterPath(scenario.product, i), true, i});
    }
    return filters;
}

bool HasLegacyDevice(const Scenario& scenario) {
    return scenario.transport == EmuTransport::Legacy || scenario.transport == EmuTransport::Both;
}

bool SamePath(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

}  // namespace tavrin
