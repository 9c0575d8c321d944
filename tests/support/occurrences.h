// Counting a text's appearances in test output (logs, terminal screens).
#pragma once

#include <cstddef>
#include <string>

namespace tavrin {

// How often `needle` appears in `text`, without overlaps ("aa" is in "aaa"
// once). An empty needle appears nowhere.
inline std::size_t Occurrences(const std::string& text, const std::string& needle) {
    if (needle.empty()) return 0;
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

}  // namespace tavrin
