// The request trace: one JSON object per line for every open, close and
// request the emulated drivers see, kept in memory and, when asked, appended
// to a file. The lines are those of a recording (record/recording_format.h)
// without the time each call took.
//
// Without a file the calls are kept as raw bytes and made into lines only
// when someone reads them: a JSON line costs several times what the emulated
// request itself does, and would swamp what a benchmark measures of the
// program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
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
    // `reply` holds the bytes written into the reply area from its start:
    // `returned` of them reported, `changed` of them changing the area
    // (rec::ChangedExtent), at least the larger of the two.
    void Control(const std::string& path, std::uint32_t code, const std::uint8_t* input,
                 std::size_t inputSize, std::uint32_t outputSize, bool ok, std::uint32_t error,
                 const std::uint8_t* reply, std::uint32_t returned, std::uint32_t changed);

    const std::vector<std::string>& Lines();

  private:
    enum class Kind : std::uint8_t { Open, Close, Control };

    // One call, its bytes kept in bytes_ and its path in paths_.
    struct Call {
        Kind kind;
        bool ok;
        std::uint32_t path;
        std::uint32_t code;
        std::uint32_t outputSize;
        std::uint32_t error;
        std::size_t inputAt;
        std::size_t inputSize;
        std::size_t replyAt;
        std::uint32_t returned;
        std::uint32_t changed;
    };

    void Keep(Kind kind, const std::string& path, bool ok, std::uint32_t code = 0,
              const std::uint8_t* input = nullptr, std::size_t inputSize = 0,
              std::uint32_t outputSize = 0, std::uint32_t error = 0,
              const std::uint8_t* reply = nullptr, std::uint32_t returned = 0,
              std::uint32_t changed = 0);
    std::uint32_t PathIndex(const std::string& path);
    std::size_t KeepBytes(const std::uint8_t* bytes, std::size_t size);
    std::string LineOf(const Call& call) const;
    void MakeLines();  // turns the kept calls into lines, writing them to the file
    void WriteToFile(const std::string& line);

    std::vector<Call> calls_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::string> paths_;
    std::vector<std::string> lines_;
    std::ofstream file_;
    std::string path_;
    bool writeFailed_ = false;
};

}  // namespace tavrin
