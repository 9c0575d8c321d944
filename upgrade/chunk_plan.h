// How an image is cut into the chunks the device takes one request at a time.
#pragma once

#include <cstdint>

namespace tavrin {

constexpr std::uint32_t kDefaultChunkSize = 64;
constexpr std::uint32_t kSmallChunkSize = 8;
constexpr std::uint32_t kMaxPreferredChunkSize = 512;

// A preferred size the device reports at the start replaces the chunk size
// when it is 1 to 512; 0 means no preference.
bool IsUsablePreferredChunkSize(std::uint32_t preferred);

struct ChunkPlan {
    std::uint32_t count = 0;        // image size / chunk size, rounded up
    std::uint32_t firstLength = 0;  // the chunk size, or the whole image when it is smaller
};

// `chunkSize` is at least 1.
ChunkPlan PlanChunks(std::uint32_t imageSize, std::uint32_t chunkSize);

}  // namespace tavrin
