// Layout of the firmware images this project builds for the Tavrin. The
// program never looks inside the image; the emulated device uses this to
// tell a complete, intact image from a damaged one.
//
//   offset 0   4 bytes  magic "TVFW"
//   offset 4   4 bytes  firmware version word (major<<24 | minor<<16 | packed date), LE
//   offset 8   4 bytes  total image length in bytes, header included, LE
//   offset 12  4 bytes  checksum: CRC-32 (IEEE, reflected, as zlib) of bytes 16..end, LE
//   offset 16  payload
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin {

constexpr std::size_t kImageHeaderSize = 16;
constexpr std::uint8_t kImageMagic[4] = {'T', 'V', 'F', 'W'};

inline std::uint32_t ImageCrc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::uint32_t ImageReadLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// True when `image` is a whole, undamaged image; *version receives its
// firmware version word.
inline bool CheckImage(const std::uint8_t* image, std::size_t size, std::uint32_t* version) {
    if (size < kImageHeaderSize) return false;
    for (int i = 0; i < 4; ++i)
        if (image[i] != kImageMagic[i]) return false;
    if (ImageReadLe32(image + 8) != size) return false;
    if (ImageReadLe32(image + 12) != ImageCrc32(image + kImageHeaderSize, size - kImageHeaderSize))
        return false;
    *version = ImageReadLe32(image + 4);
    return true;
}

}  // namespace tavrin
