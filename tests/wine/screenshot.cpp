#include "wine/screenshot.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace tavrin {
namespace wine {
namespace {

// Every window wine draws has a frame in the face colour, and a dialog is
// mostly face, with text, buttons and the frame's shades: several colours.
// A black or empty screen, or a window never painted, is one or two colours.
// The least face is the progress strip's: its bar fills all but the frame
// (about 9% of the picture); the dialogs and boxes are about 70% face.
constexpr std::size_t kLeastColours = 4;
constexpr double kLeastFaceShare = 0.05;

constexpr int kTries = 3;
constexpr auto kBetweenTries = std::chrono::milliseconds(300);
// The X server's copy lags the program's painting by a little.
constexpr auto kSettle = std::chrono::milliseconds(250);

// wine's own exports that turn a DOS path into a Unix one and back. The
// strings they return are the caller's, from the process heap.
using UnixNameFunction = char*(__cdecl*)(const wchar_t*);
using DosNameFunction = wchar_t*(__cdecl*)(const char*);

template <typename Function>
Function WineFunction(const char* name) {
    // Through void (*)(void), which converts to any function type without a warning.
    auto function =
        reinterpret_cast<void (*)(void)>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
    if (function == nullptr) {
        throw DriverFailure(std::string("screenshots are taken from wine's X display; no ") + name +
                            " (not running under wine?)");
    }
    return reinterpret_cast<Function>(function);
}

std::string UnixPath(const std::wstring& path) {
    auto function = WineFunction<UnixNameFunction>("wine_get_unix_file_name");
    char* name = function(path.c_str());
    if (name == nullptr) throw DriverFailure("no Unix path for " + Narrow(path));
    std::string unixPath = name;
    HeapFree(GetProcessHeap(), 0, name);
    return unixPath;
}

std::wstring DosPath(const std::string& path) {
    auto function = WineFunction<DosNameFunction>("wine_get_dos_file_name");
    wchar_t* name = function(path.c_str());
    if (name == nullptr) throw DriverFailure("no DOS path for " + path);
    std::wstring dosPath = name;
    HeapFree(GetProcessHeap(), 0, name);
    return dosPath;
}

std::wstring OwnFolder() {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    std::wstring own(path.data(), length);
    return own.substr(0, own.find_last_of(L"\\/"));
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    FILE* in = _wfopen(path.c_str(), L"rb");
    if (in == nullptr) return false;
    bytes.clear();
    char buffer[65536];
    std::size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, read);
    std::fclose(in);
    return true;
}

// Runs x11_capture.sh for `rectangle` into `base`.png/.ppm and returns what
// it wrote into `base`.done. wine starts a Unix program without a process
// handle to wait on, hence the file written last.
std::string CaptureRectangle(const RECT& rectangle, const std::wstring& base) {
    const std::wstring done = base + L".done";
    DeleteFileW(done.c_str());
    const std::string geometry = std::to_string(rectangle.right - rectangle.left) + "x" +
                                 std::to_string(rectangle.bottom - rectangle.top) + "+" +
                                 std::to_string(rectangle.left) + "+" +
                                 std::to_string(rectangle.top);
    const std::string script = UnixPath(OwnFolder() + L"\\x11_capture.sh");
    const std::wstring shell = DosPath("/bin/sh");
    std::wstring commandLine = L"sh \"" + Widen(script) + L"\" " + Widen(geometry) + L" \"" +
                               Widen(UnixPath(base)) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(shell.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        throw DriverFailure("cannot start x11_capture.sh (error " + std::to_string(GetLastError()) +
                            ")");
    }
    if (info.hThread != nullptr) CloseHandle(info.hThread);
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);

    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    std::string result;
    while (!ReadWholeFile(done, result)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw DriverFailure("x11_capture.sh wrote no " + Narrow(done));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    DeleteFileW(done.c_str());
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    return result;
}

}  // namespace

std::string WhyNoDialog(const Picture& picture, int width, int height, COLORREF face) {
    if (picture.width != width || picture.height != height) {
        return "the picture is " + std::to_string(picture.width) + "x" +
               std::to_string(picture.height) + ", the window " + std::to_string(width) + "x" +
               std::to_string(height) + " (not all of it on the screen)";
    }
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    if (pixels == 0 || picture.rgb.size() != pixels * 3) return "the picture holds no pixels";
    std::vector<std::uint32_t> colours(pixels);
    std::size_t faceCount = 0;
    const std::uint32_t faceColour = std::uint32_t(GetRValue(face)) << 16 |
                                     std::uint32_t(GetGValue(face)) << 8 | GetBValue(face);
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned char* p = &picture.rgb[i * 3];
        colours[i] = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        if (colours[i] == faceColour) ++faceCount;
    }
    std::sort(colours.begin(), colours.end());
    const std::size_t distinct =
        std::size_t(std::unique(colours.begin(), colours.end()) - colours.begin());
    if (distinct < kLeastColours) {
        return "the picture has " + std::to_string(distinct) + " colour" +
               (distinct == 1 ? "" : "s") + ": no dialog in it";
    }
    const double faceShare = double(faceCount) / double(pixels);
    if (faceShare < kLeastFaceShare) {
        char text[160];
        std::snprintf(
            text, sizeof text,
            "the dialog's face colour #%06X covers %.1f%% of the picture: no dialog in it",
            unsigned(faceColour), faceShare * 100.0);
        return text;
    }
    return {};
}

Picture ReadPpm(const std::string& bytes) {
    std::size_t at = 0;
    // The next header number, past blanks and # comments.
    auto number = [&]() -> int {
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' ||
                       bytes[at] == '\n') {
                ++at;
            } else {
                break;
            }
        }
        long value = 0;
        const std::size_t start = at;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && value < 1000000) {
            value = value * 10 + (bytes[at++] - '0');
        }
        if (at == start) throw DriverFailure("the capture is not a PPM picture");
        return int(value);
    };
    if (bytes.compare(0, 2, "P6") != 0) throw DriverFailure("the capture is not a PPM picture");
    at = 2;
    Picture picture;
    picture.width = number();
    picture.height = number();
    if (number() != 255) throw DriverFailure("the capture has not 8 bits a sample");
    ++at;  // the one blank before the pixels
    const std::size_t size = std::size_t(picture.width) * std::size_t(picture.height) * 3;
    if (bytes.size() < at || bytes.size() - at != size) {
        throw DriverFailure("the capture's pixels do not fill its size");
    }
    picture.rgb.assign(bytes.begin() + std::ptrdiff_t(at), bytes.end());
    return picture;
}

void Screenshot(HWND window, const std::string& name) {
    const std::wstring folder = BuildFolder() + L"\\screenshots";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring base = folder + L"\\" + Widen(name);
    const std::wstring png = base + L".png", ppm = base + L".ppm", refused = base + L".refused.png";
    DeleteFileW(png.c_str());
    DeleteFileW(refused.c_str());

    std::string why;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        std::this_thread::sleep_for(attempt == 1 ? kSettle : kBetweenTries);
        if (!IsWindow(window) || !IsWindowVisible(window)) {
            why = "the window is not on the screen";
            continue;
        }
        RECT rectangle;
        GetWindowRect(window, &rectangle);
        const std::string result = CaptureRectangle(rectangle, base);
        if (result != "ok") {
            why = result;
            continue;
        }
        std::string bytes;
        if (!ReadWholeFile(ppm, bytes)) throw DriverFailure("cannot read " + Narrow(ppm));
        DeleteFileW(ppm.c_str());
        why = WhyNoDialog(ReadPpm(bytes), rectangle.right - rectangle.left,
                          rectangle.bottom - rectangle.top, GetSysColor(COLOR_BTNFACE));
        if (why.empty()) return;
    }
    // Kept for finding out what went wrong, under a name the contact sheet leaves out.
    MoveFileExW(png.c_str(), refused.c_str(), MOVEFILE_REPLACE_EXISTING);
    throw DriverFailure("screenshot " + name + ": " + why);
}

}  // namespace wine
}  // namespace tavrin
