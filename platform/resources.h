// Resource seam: what the executable carries in its own file.
// Implementations: platform/win32/win32_resources (the executable's own
// resources), platform/posix/embedded_resources (compiled in).
#pragma once

#include <cstdint>
#include <string>

#include "platform/image_digest.h"

namespace tavrin {

// The first words of VS_FIXEDFILEINFO that the program reads.
struct FixedFileVersion {
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
};

// The firmware image resource. (Win32: FindResourceA / SizeofResource /
// LoadResource / LockResource.)
struct ImageResource {
    enum class Status { Loaded, NotFound, NotLoaded };
    Status status = Status::NotFound;
    // Read-only, owned by the platform, valid for the life of the process.
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    std::uint32_t lastError = 0;  // the platform's error code after the failing step
    // The image's SHA-256 as the build recorded it beside the image (Win32:
    // the RCDATA resource "RC_HDIMAGE_SHA256", 64 hex digits). A copy of the
    // executable damaged since the build no longer matches it. False when
    // the record is missing or unreadable: nothing then vouches for the image.
    bool digestRecorded = false;
    ImageDigest recordedDigest{};
};

// What the executable carries. Every entry may be called from any thread
// (the upgrade worker shows texts as well as the dialog's thread), reads only
// the executable, and returns a copy the caller owns unless it says otherwise.
class Resources {
public:
    virtual ~Resources() = default;

    // The text of string-table entry `id`; empty when the table lacks it.
    // (Win32: LoadStringA.)
    virtual std::string LoadText(unsigned id) = 0;

    // The first words of the executable's fixed file version record. False
    // when the record cannot be read; `out` then holds nothing to rely on.
    // (Win32: GetModuleFileNameA + GetFileVersionInfoA (256 bytes) + VerQueryValueA("\\").)
    virtual bool ReadFixedFileVersion(FixedFileVersion* out) = 0;

    // The carried firmware image (Win32: the RCDATA resource "RC_HDIMAGE")
    // and the digest recorded with it.
    virtual ImageResource FindImage() = 0;

    // The application's name: the executable's file name without extension.
    // Caption of the message boxes shown by text number.
    virtual std::string ApplicationName() = 0;
};

}  // namespace tavrin
