#include "platform/win32/win32_resources.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "res/resource_ids.h"

namespace tavrin {
namespace {

// String-table entries hold at most 65535 characters; an ANSI code page may
// need two bytes for each.
constexpr std::size_t kMaxTextBytes = 2 * 65536;

// The version record is read only as far as its fixed part, which starts 40
// bytes in.
constexpr DWORD kVersionRecordBytes = 256;
// The longest path the wide API can name, with its terminating zero.
constexpr std::size_t kLongestWidePath = 32768;
constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;

std::string ModulePath() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return std::string(path.data(), length);
        path.resize(path.size() * 2);  // cut short: try a larger buffer
    }
}

// The running executable's full path, however long; empty on failure.
std::wstring WideModulePath() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return {};
        // A full buffer means the path was cut short and names some other file.
        if (length < path.size()) return std::wstring(path.data(), length);
        if (path.size() >= kLongestWidePath) return {};
        path.resize(kLongestWidePath);
    }
}

}  // namespace

std::string ExecutableBaseName(const std::string& path) {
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
        if (length <= 0) return {};
        // A text that fills the buffer may have been cut short.
        if (std::size_t(length) + 1 < buffer.size() || buffer.size() >= kMaxTextBytes)
            return std::string(buffer.data(), std::size_t(length));
        buffer.resize(buffer.size() * 2);
    }
}

bool Win32Resources::ReadFixedFileVersion(FixedFileVersion* out) {
    // Wide characters throughout: an installer may run the program from a
    // folder whose name the system code page cannot spell, or from a path
    // longer than the narrow API's room, and either would lose the version.
    const std::wstring path = WideModulePath();
    if (path.empty()) return false;

    unsigned char record[kVersionRecordBytes] = {};
    if (!GetFileVersionInfoW(path.c_str(), 0, sizeof record, record)) return false;

    void* value = nullptr;
    UINT valueSize = 0;
    wchar_t root[] = L"\\";
    if (!VerQueryValueW(record, root, &value, &valueSize) || value == nullptr ||
        valueSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    // Only the first 256 bytes were read: the fixed part must lie within them.
    auto* fixedStart = static_cast<unsigned char*>(value);
    if (fixedStart < record || fixedStart + sizeof(VS_FIXEDFILEINFO) > record + sizeof record)
        return false;
    VS_FIXEDFILEINFO fixed;
    CopyMemory(&fixed, fixedStart, sizeof fixed);
    if (fixed.dwSignature != kFixedFileInfoSignature) return false;

    out->fileVersionMS = fixed.dwFileVersionMS;
    out->fileVersionLS = fixed.dwFileVersionLS;
    out->productVersionMS = fixed.dwProductVersionMS;
    out->productVersionLS = fixed.dwProductVersionLS;
    return true;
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
    image.bytes = static_cast<const std::uint8_t*>(bytes);
    image.size = size;
    return image;
}

std::string Win32Resources::ApplicationName() {
    return ExecutableBaseName(ModulePath());
}

}  // namespace tavrin
