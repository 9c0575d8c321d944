// Resource seam: what the executable carries in its own file.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// The first words of VS_FIXEDFILEINFO that the program reads.
struct FixedFileVersion {
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
};

// The firmware image resource, as FindResourceA / SizeofResource /
// LoadResource / LockResource give it.
struct ImageResource {
    enum class Status { Loaded, NotFound, NotLoaded };
    Status status = Status::NotFound;
    const std::uint8_t* bytes = nullptr;  // valid for the life of the process
    std::uint32_t size = 0;
    std::uint32_t lastError = 0;  // GetLastError after the failing call
};

class Resources {
public:
    virtual ~Resources() = default;

    // LoadStringA: the text of string-table entry `id`; empty when the table
    // lacks it.
    virtual std::string LoadText(unsigned id) = 0;

    // GetModuleFileNameA + GetFileVersionInfoA (256 bytes) + VerQueryValueA("\\").
    // False when the record cannot be read.
    virtual bool ReadFixedFileVersion(FixedFileVersion* out) = 0;

    // The RCDATA resource "RC_HDIMAGE".
    virtual ImageResource FindImage() = 0;

    // The application's name: the executable's file name without extension.
    // Caption of the message boxes shown by text number.
    virtual std::string ApplicationName() = 0;
};

}  // namespace tavrin
