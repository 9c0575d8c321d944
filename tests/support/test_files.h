// Whole files in and out, and a fresh path per test, for the tests that look
// at what the program or the emulator wrote.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tavrin {

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A path in the test's temporary folder named after `prefix`, the running
// test and `suffix`, with nothing there yet.
inline std::string FreshTestPath(const std::string& prefix, const std::string& suffix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const std::filesystem::path path =
        std::filesystem::path(::testing::TempDir()) / (name + "_" + suffix);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    return path.string();
}

}  // namespace tavrin
