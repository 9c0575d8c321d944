/*
 * Asks the file system whether both paths lead to one file, and compares their written forms when
 * it does not confirm that.
 */
#include "record/same_file.h"

#include <filesystem>
#include <system_error>

namespace tavrin {

bool SameFile(const std::string& a, const std::string& b) {
    const std::filesystem::path first = std::filesystem::u8path(a);
    const std::filesystem::path second = std::filesystem::u8path(b);
    std::error_code failed;
    if (std::filesystem::equivalent(first, second, failed)) return true;
    failed.clear();
    const std::filesystem::path one = std::filesystem::absolute(first, failed).lexically_normal();
    const std::filesystem::path other =
        std::filesystem::absolute(second, failed).lexically_normal();
    // absolute returns an empty path on failure, and two empty paths would compare equal.
    return !failed && one == other;
}

}  // namespace tavrin
