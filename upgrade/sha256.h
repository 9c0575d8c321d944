// SHA-256 (FIPS 180-4), the digest the build records beside the carried
// image and the run checks the image against before the device sees a byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrin {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Feed any number of pieces, then Finish once.
class Sha256 {
public:
    Sha256();
    void Update(const std::uint8_t* data, std::size_t size);
    Sha256Digest Finish();

private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t totalBytes_ = 0;
};

// The digest of `size` bytes at `data`.
Sha256Digest Sha256Of(const std::uint8_t* data, std::size_t size);

}  // namespace tavrin
