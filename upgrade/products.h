// The products the program knows by identifier, and what each one allows.
#pragma once

#include <cstdint>

namespace tavrin {

struct KnownProduct {
    std::uint32_t productId;
    bool upgradeAllowed;  // the carried image is meant for it
    bool smallChunks;     // its device takes only 8 bytes per request
};

// Every product with a rule of its own; any other identifier is neither
// allowed nor limited to small chunks.
constexpr KnownProduct kKnownProducts[] = {
    {0x7A01, true, false}, {0x7A02, true, false}, {0x7A03, true, false},
    {0x7A10, false, true}, {0x7A11, false, true},
};

// 0x7A01, 0x7A02 and 0x7A03: the products the image is meant for.
bool IsAcceptedProduct(std::uint16_t productId);

// 0x7A10 and 0x7A11. The whole 32-bit ProductId is compared, so an
// identifier with bits above 16 set is never one of them.
bool NeedsSmallChunks(std::uint32_t productId);

}  // namespace tavrin
