/*
 * Answers both product questions from one lookup in kKnownProducts.
 */
#include "upgrade/products.h"

namespace tavrin {

namespace {

// Gives nullptr for an identifier not in the table, which both callers turn into false. 0x00017A10
// is not found, since all 32 bits are compared.
const KnownProduct* FindProduct(std::uint32_t productId) {
    for (const KnownProduct& product : kKnownProducts) {
        if (product.productId == productId) return &product;
    }
    return nullptr;
}

}  // namespace

bool IsAcceptedProduct(std::uint16_t productId) {
    const KnownProduct* product = FindProduct(productId);
    return product != nullptr && product->upgradeAllowed;
}

bool NeedsSmallChunks(std::uint32_t productId) {
    const KnownProduct* product = FindProduct(productId);
    return product != nullptr && product->smallChunks;
}

}  // namespace tavrin
