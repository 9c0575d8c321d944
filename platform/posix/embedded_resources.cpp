/*
 * Answers resource requests from constants and tables built into the program, so no call reads a
 * file. Compile-time checks tie the image to the version header, and FindImage pairs the image
 * with its recorded digest.
 */
#include "platform/posix/embedded_resources.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "res/string_table.h"
#include "res/version_info.h"

namespace tavrin {
namespace {

// kEmbeddedImageSize and kEmbeddedImageBytes: the bytes of the image the
// build was configured with.
#include "res/embedded_image.inc"

// Both halves of a version word pair, as VS_FIXEDFILEINFO packs a.b.c.d.
constexpr std::uint32_t kVersionMS = std::uint32_t(TAVRIN_VERSION_MAJOR) << 16 | TAVRIN_IMAGE_MINOR;
// The low part must fit in 16 bits, or it would spill into the high half.
constexpr std::uint32_t kVersionLS = std::uint32_t(TAVRIN_IMAGE_DATE) << 16 | TAVRIN_VERSION_BUILD;

static_assert(kEmbeddedImageSize == TAVRIN_IMAGE_SIZE,
              "embedded image and version header disagree");
// Keeps the cast in FindImage from cutting the size short.
static_assert(kEmbeddedImageSize <= UINT32_MAX, "a resource's size is a 32-bit number");

}  // namespace

EmbeddedResources::EmbeddedResources(std::string applicationName)
    : applicationName_(std::move(applicationName)) {}

std::string EmbeddedResources::LoadText(unsigned id) {
    const char* text = FindStringTableText(id);
    // An id without a text yields an empty string; a std::string must not be built from null.
    return text ? text : "";
}

bool EmbeddedResources::ReadFixedFileVersion(FixedFileVersion* out) {
    out->fileVersionMS = kVersionMS;
    out->fileVersionLS = kVersionLS;
    out->productVersionMS = kVersionMS;
    out->productVersionLS = kVersionLS;
    return true;
}

ImageResource EmbeddedResources::FindImage() {
    ImageResource image;
    image.status = ImageResource::Status::Loaded;
    image.bytes = kEmbeddedImageBytes;
    image.size = static_cast<std::uint32_t>(kEmbeddedImageSize);
    // The -1 leaves out the terminating zero, as exactly 64 digits are accepted. With any other
    // text digestRecorded is false, while the status stays Loaded.
    image.digestRecorded = ReadImageDigestText(
        TAVRIN_IMAGE_SHA256, sizeof TAVRIN_IMAGE_SHA256 - 1, &image.recordedDigest);
    return image;
}

std::string EmbeddedResources::ApplicationName() {
    return applicationName_;
}

}  // namespace tavrin
