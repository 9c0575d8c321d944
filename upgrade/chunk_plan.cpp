#include "ui/chunk_plan.h"

namespace tavrin {

bool NeedsSmallChunks(std::uint32_t productId) {
    return productId == 0x7A10 || productId == 0x7A11;
}

bool IsUsablePreferredChunkSize(std::uint32_t preferred) {
    return preferred >= 1 && preferred <= kMaxPreferredChunkSize;
}

ChunkPlan PlanChunks(std::uint32_t imageSize, std::uint32_t chunkSize) {
    const std::uint32_t whole = imageSize / chunkSize;
    const std::uint32_t remainder = imageSize % chunkSize;
    ChunkPlan plan;
    plan.count = whole + (remainder != 0 ? 1 : 0);
    plan.firstLength = whole >= 1 ? chunkSize : imageSize;
    plan.lastLength = remainder != 0 ? remainder : plan.firstLength;
    return plan;
}

}  // namespace tavrin
