// Win32 error codes the emulated drivers and database answer with, and the
// English texts FormatMessageA gives for them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace tavrin {

constexpr std::uint32_t kErrorInvalidParameter = 87;

// The system's text for `error`, ending in CR LF; empty for a code it lacks.
std::string EmulatedErrorText(std::uint32_t error);

}  // namespace tavrin
