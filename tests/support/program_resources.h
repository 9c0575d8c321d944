// The resources the program itself carries, read the way the platform reads
// them: compiled in on Linux, from the test executable's own resources on
// Windows (the tests link the same resource script as the product).
#pragma once

#include <memory>

#include "platform/resources.h"

namespace tavrin {

std::unique_ptr<Resources> MakeProgramResources();

}  // namespace tavrin
