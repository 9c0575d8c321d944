/*
 * Keeps one 32-bit firmware version on disk as eight hex digits and a line feed. Load reads it
 * back, or creates the file from the caller's number when there is none, and Save rewrites it.
 * Both write through WriteVersion, whose output ParseVersionLine accepts.
 */
#include "platform/emu/firmware_store.h"

#include <cerrno>
#include <cstdio>

namespace tavrin {

namespace {

bool ParseVersionLine(const std::string& text, std::uint32_t* version) {
    // Only trailing blanks are dropped: "0102000A\r\n" has its last digit at index 7 and passes,
    // while a leading blank or a 0x prefix fails.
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

bool WriteVersion(const std::string& path, std::uint32_t version) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = std::fprintf(file, "%08X\n", static_cast<unsigned>(version)) == 9;
    // fclose comes first so that the file is closed even after a failed write; its result counts
    // because buffered bytes may reach the disk only here.
    return std::fclose(file) == 0 && written;
}

}  // namespace

bool FirmwareStore::Load(std::uint32_t* version, std::string* error) {
    const std::string prefix = "TAVRIN_EMU: key 'state': ";
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr) {
        if (errno != ENOENT) {
            *error = prefix + "cannot read '" + path_ + "'";
            return false;
        }
        // Here *version is an input: the caller's value seeds the new file and stays as it is.
        if (!WriteVersion(path_, *version)) {
            *error = prefix + "cannot create '" + path_ + "'";
            return false;
        }
        return true;
    }
    char buffer[64];
    std::size_t size = std::fread(buffer, 1, sizeof buffer, file);
    bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed) {
        *error = prefix + "cannot read '" + path_ + "'";
        return false;
    }
    if (!ParseVersionLine(std::string(buffer, size), version)) {
        *error = prefix + "'" + path_ + "' does not hold a firmware version (8 hex digits)";
        return false;
    }
    return true;
}

void FirmwareStore::Save(std::uint32_t version) {
    WriteVersion(path_, version);
}

}  // namespace tavrin
