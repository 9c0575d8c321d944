#include "platform/console/exit_status.h"

namespace tavrin {

int ExitStatusFromCode(std::int32_t code) {
    const auto bits = static_cast<std::uint32_t>(code);
    if (bits <= 2) return static_cast<int>(bits);
    if (bits >= 0x80000001u && bits <= 0x80000008u) return 80 + static_cast<int>(bits & 0xFu);
    return 255;
}

}  // namespace tavrin
