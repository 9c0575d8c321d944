/*
 * Gives tests the size of the program's image, looked up once, and its chunk count.
 */
#include "support/program_resources.h"

namespace tavrin {

std::uint32_t CarriedImageSize() {
    static const std::uint32_t size = MakeProgramResources()->FindImage().size;
    return size;
}

std::uint32_t CarriedImageChunks(std::uint32_t chunkSize) {
    // Rounds up: 1001 bytes in chunks of 500 make 3. chunkSize must not be zero.
    return (CarriedImageSize() + chunkSize - 1) / chunkSize;
}

}  // namespace tavrin
