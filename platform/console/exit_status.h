// The process exit status of the console program: the 32-bit exit code of a
// run folded into the 8 bits a Linux process can hand back.
#pragma once

#include <cstdint>

namespace tavrin {

// 0, 1 and 2 stay as they are; 0x80000001 to 0x80000008 become 129 to 136
// (128 + n); -1 becomes 255. A code outside that table also becomes 255, so
// that it never reads as a success.
int ExitStatusFromCode(std::int32_t code);

}  // namespace tavrin
