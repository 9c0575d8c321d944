// The resources the program itself carries, read the way the platform reads
// them: compiled in on Linux, from the test executable's own resources on
// Windows (the tests link the same resource script as the product).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/resources.h"

namespace tavrin {

std::unique_ptr<Resources> MakeProgramResources();

// The size of the firmware image the program carries, and the number of
// chunks of `chunkSize` bytes it goes out in (the last one may be short).
std::uint32_t CarriedImageSize();
std::uint32_t CarriedImageChunks(std::uint32_t chunkSize);

}  // namespace tavrin
