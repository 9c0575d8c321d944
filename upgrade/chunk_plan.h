// How an image is cut into the chunks the device takes one request at a time.
#pragma once

#include <cstdint>

namespace tavrin {

constexpr std::uint32_t kDefaultChunkSize = 64;
constexpr std::uint32_t kSmallChunkSize = 8;
constexpr std::uint32_t kMaxPreferredChunkSize = 512;

// Products whose device takes only 8 bytes per request (the whole 32-bit
// ProductId is compared).
bool NeedsSmallChunks(std::uint32_t productId);

// A preferred size the device reports at the start replaces the chunk size
// when it is 1 to 512; 0 means no preference.
bool IsUsablePreferredChunkSize(std::uint32_t preferred);

struct ChunkPlan {
    std::uint32_t count = 0;        // image size / chunk size, rounded up
    std::uint32_t firstLength = 0;  // the chunk size, or the whole image when it is smaller
    std::uint32_t lastLength = 0;   // the remainder when there is one, else firstLength
};

// `chunkSize` is at least 1.
ChunkPlan PlanChunks(std::uint32_t imageSize, std::uint32_t chunkSize);

}  // namespace tavrin
