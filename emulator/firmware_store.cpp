#include "emulator/firmware_store.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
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

bool WriteVersion(const std::string& path, std::uint32_t version) {
    std::ofstream file(FileOf(path), std::ios::binary | std::ios::trunc);
    char line[16];
    std::snprintf(line, sizeof line, "%08X\n", static_cast<unsigned>(version));
    file << line;
    file.close();
    return !file.fail();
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
    WriteVersion(path_, version);
}

}  // namespace tavrin
