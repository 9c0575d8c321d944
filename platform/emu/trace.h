// The request trace: one JSON object per line for every open, close and
// request the emulated drivers see, kept in memory and, when asked, appended
// to a file. The lines are those of a recording (record/recording_format.h)
// without the time each call took.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavrin {

class Trace {
  public:
    Trace() = default;
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Appends every later line to the file at `path` as well. False, with
    // *error naming the key, when it cannot be opened for appending. A write
    // that fails later is reported once on standard error, and the file gets
    // no further lines (a line cut short in the middle would not be JSON).
    bool OpenFile(const std::string& path, std::string* error);

    void Open(const std::string& path, bool ok);
    void Close(const std::string& path);
    void Control(const std::string& path, std::uint32_t code, const std::uint8_t* input,
                 std::size_t inputSize, std::uint32_t outputSize, bool ok, std::uint32_t error,
                 const std::uint8_t* reply, std::size_t replySize);

    const std::vector<std::string>& Lines() const { return lines_; }

  private:
    void Add(std::string line);

    std::vector<std::string> lines_;
    std::FILE* file_ = nullptr;
    std::string path_;
    bool writeFailed_ = false;
};

}  // namespace tavrin
