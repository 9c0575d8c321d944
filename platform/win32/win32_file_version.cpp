#include "platform/win32/win32_file_version.h"

#include <windows.h>

#include <vector>

namespace tavrin {
namespace {

// The version record is read only as far as its fixed part, which starts 40
// bytes in.
constexpr DWORD kVersionRecordBytes = 256;
// The longest path the wide API can name, with its terminating zero.
constexpr std::size_t kLongestWidePath = 32768;
constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;

}  // namespace

std::wstring RunningExecutablePath() {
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

bool ReadFileVersionRecord(const std::wstring& path, FixedFileVersion* out) {
    // Wide characters throughout: an installer may run the program from a
    // folder whose name the system code page cannot spell, or from a path
    // longer than the narrow API's room, and either would lose the version.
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

}  // namespace tavrin
