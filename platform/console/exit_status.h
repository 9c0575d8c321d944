// The process exit status of the console program: the 32-bit exit code of a
// run folded into the 8 bits a Linux process can hand back.
#pragma once

#include <cstdint>

namespace tavrin {

// The Linux status of the code's row in platform/result_codes.h. A code no
// run ends with becomes 255, so that it never reads as a success.
int ExitStatusFromCode(std::int32_t code);

}  // namespace tavrin
