/*
 * Reads strings, the firmware image and its recorded digest from the running executable's
 * resources, and derives the program's name from its path. Texts and paths of unknown length are
 * read into a buffer that doubles until the result fits. The image is found, loaded and locked in
 * turn, and a failure is reported as a status with the system's error code.
 */
#include "platform/win32/win32_resources.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win32_file_version.h"
#include "res/resource_ids.h"

namespace tavrin {
namespace {

// String-table entries hold at most 65535 characters; an ANSI code page may
// need two bytes for each.
constexpr std::size_t kMaxTextBytes = 2 * 65536;

std::string ModulePath() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return {};
        // A result equal to the buffer size means the path was cut, so only a shorter one is
        // accepted.
        if (length < path.size()) return std::string(path.data(), length);
        path.resize(path.size() * 2);  // cut short: try a larger buffer
    }
}

// The digest the build recorded beside the image; false when the record is
// missing or is not 64 hex digits.
bool ReadRecordedDigest(ImageDigest* out) {
    HRSRC found = FindResourceA(nullptr, IDR_HDIMAGE_SHA256, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (found == nullptr) return false;
    const DWORD size = SizeofResource(nullptr, found);
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* text = loaded ? LockResource(loaded) : nullptr;
    // The size goes along because raw resource data need not end in a zero byte.
    return text != nullptr && ReadImageDigestText(static_cast<const char*>(text), size, out);
}

}  // namespace

std::string ExecutableBaseName(const std::string& path) {
    // The colon counts as a separator too, so "C:tool.exe" gives "tool".
    std::string::size_type slash = path.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

std::string Win32Resources::LoadText(unsigned id) {
    HINSTANCE module = GetModuleHandleA(nullptr);
    std::vector<char> buffer(256);
    for (;;) {
        int length = LoadStringA(module, id, buffer.data(), int(buffer.size()));
        // A missing string and an empty one both come back as empty text.
        if (length <= 0) return {};
        // A text that fills the buffer may have been cut short.
        if (std::size_t(length) + 1 < buffer.size() || buffer.size() >= kMaxTextBytes)
            return std::string(buffer.data(), std::size_t(length));
        // 255 bytes in a buffer of 256 may be a cut text, so 512 is tried next; doubling ends at
        // 131072, which is kMaxTextBytes.
        buffer.resize(buffer.size() * 2);
    }
}

bool Win32Resources::ReadFixedFileVersion(FixedFileVersion* out) {
    return ReadFileVersionRecord(RunningExecutablePath(), out);
}

ImageResource Win32Resources::FindImage() {
    ImageResource image;
    HRSRC found = FindResourceA(nullptr, IDR_HDIMAGE, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (found == nullptr) {
        image.status = ImageResource::Status::NotFound;
        image.lastError = GetLastError();
        return image;
    }
    DWORD size = SizeofResource(nullptr, found);
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        image.status = ImageResource::Status::NotLoaded;
        image.lastError = GetLastError();
        return image;
    }
    image.status = ImageResource::Status::Loaded;
    // Points into the loaded module, not a copy: it must not be freed or written to.
    image.bytes = static_cast<const std::uint8_t*>(bytes);
    image.size = size;
    // A missing or malformed digest leaves the status at Loaded; digestRecorded alone tells the
    // caller.
    image.digestRecorded = ReadRecordedDigest(&image.recordedDigest);
    return image;
}

std::string Win32Resources::ApplicationName() {
    return ExecutableBaseName(ModulePath());
}

}  // namespace tavrin
