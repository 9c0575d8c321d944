// The process exit status of the console program: the 32-bit exit code of a
// run folded into the 8 bits a Linux process can hand back.
#pragma once

#include <cstdint>

namespace tavrin {

// 0, 1 and 2 stay as they are; 0x80000001 to 0x80000008 become 81 to 88
// (80 + n), clear of the shell's 128 + signal for a killed process; -1 becomes
// 255. A code outside that table also becomes 255, so that it never reads as a
// success. 64 stays free for a wrong emulator scenario.
int ExitStatusFromCode(std::int32_t code);

}  // namespace tavrin
