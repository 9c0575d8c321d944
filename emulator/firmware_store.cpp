#include "emulator/firmware_store.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace tavrin {

namespace {

bool ParseVersionLine(const std::string& text, std::uint32_t* version) {
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos || end + 1 != 8) return false;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        char c = text[i];
        int digit = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
        if (digit < 0) return false;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    *version = value;
    return true;
}

// Paths are UTF-8 (as the Windows programs read the scenario): a path made
// from them opens the named file on every system.
std::filesystem::path FileOf(const std::string& path) {
    return std::filesystem::u8path(path);
}

#ifdef _WIN32
int CreateNew(const std::filesystem::path& file) {
    return _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
bool WriteAllAndSync(int fd, const char* bytes, unsigned size) {
    return _write(fd, bytes, size) == static_cast<int>(size) && _commit(fd) == 0;
}
bool CloseFile(int fd) {
    return _close(fd) == 0;
}
bool ReplaceWith(const std::filesystem::path& fresh, const std::filesystem::path& target) {
    return MoveFileExW(fresh.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}
#else
int CreateNew(const std::filesystem::path& file) {
    int fd;
    do {
        fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
bool WriteAllAndSync(int fd, const char* bytes, unsigned size) {
    while (size != 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<unsigned>(written);
    }
    return fsync(fd) == 0;
}
bool CloseFile(int fd) {
    return close(fd) == 0;
}
bool ReplaceWith(const std::filesystem::path& fresh, const std::filesystem::path& target) {
    return rename(fresh.c_str(), target.c_str()) == 0;
}
#endif

// Writes the version into a new file beside `path` and renames it over the
// old one: a run that reads the file while another saves it, or a save that
// fails part way (a full disk, a file-size limit), finds the old version or
// the new one, never an empty or cut file.
bool WriteVersion(const std::string& path, std::uint32_t version) {
    char line[16];
    const int length = std::snprintf(line, sizeof line, "%08X\n", static_cast<unsigned>(version));
    const std::filesystem::path target = FileOf(path);
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::filesystem::path fresh = target;
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".new-%08x", static_cast<unsigned>(random()));
        fresh += suffix;
        const int fd = CreateNew(fresh);
        if (fd < 0 && errno == EEXIST) continue;  // another save's: take another name
        if (fd < 0) return false;
        const bool written = WriteAllAndSync(fd, line, static_cast<unsigned>(length));
        if (CloseFile(fd) && written && ReplaceWith(fresh, target)) return true;
        std::error_code ignored;
        std::filesystem::remove(fresh, ignored);
        return false;
    }
    return false;
}

}  // namespace

bool FirmwareStore::Load(std::uint32_t* version, std::string* error) {
    const std::string prefix = "TAVRIN_EMU: key 'state': ";
    std::error_code failed;
    if (!std::filesystem::exists(FileOf(path_), failed) && !failed) {
        if (!WriteVersion(path_, *version)) {
            *error = prefix + "cannot create '" + path_ + "'";
            return false;
        }
        return true;
    }
    std::ifstream file(FileOf(path_), std::ios::binary);
    char buffer[64];
    file.read(buffer, sizeof buffer);
    if (file.bad() || (!file.eof() && file.fail()) || !file.is_open()) {
        *error = prefix + "cannot read '" + path_ + "'";
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(file.gcount());
    if (!ParseVersionLine(std::string(buffer, size), version)) {
        *error = prefix + "'" + path_ + "' does not hold a firmware version (8 hex digits)";
        return false;
    }
    return true;
}

void FirmwareStore::Save(std::uint32_t version) {
    WriteVersion(path_, version);  // a failure leaves the old file whole
}

}  // namespace tavrin
