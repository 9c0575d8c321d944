// libFuzzer target: the scenario parser. Any text either parses or yields an
// error naming a key; a parsed scenario formats to text that parses back to
// the same scenario.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "emulator/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tavrin::Scenario scenario;
    std::string error;
    if (!tavrin::ParseScenario(text, &scenario, &error)) {
        if (error.find("key '") == std::string::npos) std::abort();
        return 0;
    }
    tavrin::Scenario again;
    if (!tavrin::ParseScenario(tavrin::FormatScenario(scenario), &again, &error)) std::abort();
    if (again != scenario) std::abort();
    return 0;
}
