/*
 * Checks the device's preferred chunk size and computes how many chunks an image needs.
 */
#include "upgrade/chunk_plan.h"

namespace tavrin {

bool IsUsablePreferredChunkSize(std::uint32_t preferred) {
    return preferred >= 1 && preferred <= kMaxPreferredChunkSize;
}

// 150 bytes at 64 give 2 whole chunks and 22 left over: count 3, first length 64. 5 bytes give
// count 1 and first length 5.
ChunkPlan PlanChunks(std::uint32_t imageSize, std::uint32_t chunkSize) {
    const std::uint32_t whole = imageSize / chunkSize;
    const std::uint32_t remainder = imageSize % chunkSize;
    ChunkPlan plan;
    plan.count = whole + (remainder != 0 ? 1 : 0);
    plan.firstLength = whole >= 1 ? chunkSize : imageSize;
    return plan;
}

}  // namespace tavrin
