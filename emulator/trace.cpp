/*
 * Takes each call in two steps. The first copies its bytes into one shared buffer and its path
 * into a table, leaving a small record of offsets and an index; the second turns the waiting
 * records into JSON lines, in call order, and empties the buffer. Reading the lines triggers the
 * second step, and so does every call while a file is open. The path table outlives the
 * conversions, so its indices stay valid.
 */
#include "emulator/trace.h"

#include <algorithm>
#include <filesystem>

#include "record/recording_format.h"

namespace tavrin {

Trace::~Trace() = default;

// Calls still waiting as raw bytes when the file opens reach it at the next conversion; lines made
// earlier stay in memory only.
bool Trace::OpenFile(const std::string& path, std::string* error) {
    path_ = path;
    // UTF-8, as the Windows programs read the scenario
    file_.open(std::filesystem::u8path(path), std::ios::binary | std::ios::app);
    if (!file_.is_open()) {
        *error = "TAVRIN_EMU: key 'trace': cannot open '" + path + "' for writing";
        return false;
    }
    return true;
}

void Trace::Open(const std::string& path, bool ok) {
    Keep(Kind::Open, path, ok);
}

void Trace::Close(const std::string& path) {
    Keep(Kind::Close, path, true);
}

void Trace::Control(const std::string& path, std::uint32_t code, const std::uint8_t* input,
                    std::size_t inputSize, std::uint32_t outputSize, bool ok, std::uint32_t error,
                    const std::uint8_t* reply, std::uint32_t returned, std::uint32_t changed) {
    Keep(Kind::Control, path, ok, code, input, inputSize, outputSize, error, reply, returned,
         changed);
}

// The reference is to the live vector, which later conversions append to, so iterators into it may
// not survive further tracing.
const std::vector<std::string>& Trace::Lines() {
    MakeLines();
    return lines_;
}

void Trace::Keep(Kind kind, const std::string& path, bool ok, std::uint32_t code,
                 const std::uint8_t* input, std::size_t inputSize, std::uint32_t outputSize,
                 std::uint32_t error, const std::uint8_t* reply, std::uint32_t returned,
                 std::uint32_t changed) {
    Call call{kind, ok, PathIndex(path), code, outputSize, error, 0, inputSize, 0, returned,
              changed};
    // Offsets rather than pointers, since bytes_ may reallocate as it grows. With bytes_ empty, 8
    // input bytes and a reply with returned 4 and changed 12 give inputAt 0, replyAt 8 and 20
    // bytes kept.
    call.inputAt = KeepBytes(input, inputSize);
    call.replyAt = KeepBytes(reply, std::max(returned, changed));
    calls_.push_back(call);
    // A file gets each line at once, so that a run that ends abruptly leaves
    // a whole trace.
    if (file_.is_open()) MakeLines();
}

std::uint32_t Trace::PathIndex(const std::string& path) {
    // A run opens a handful of paths; the last one is nearly always the one.
    for (std::size_t i = paths_.size(); i-- > 0;) {
        if (paths_[i] == path) return static_cast<std::uint32_t>(i);
    }
    paths_.push_back(path);
    return static_cast<std::uint32_t>(paths_.size() - 1);
}

std::size_t Trace::KeepBytes(const std::uint8_t* bytes, std::size_t size) {
    const std::size_t at = bytes_.size();
    if (size != 0) bytes_.insert(bytes_.end(), bytes, bytes + size);
    return at;
}

std::string Trace::LineOf(const Call& call) const {
    const std::string& path = paths_[call.path];
    switch (call.kind) {
        case Kind::Open: {
            rec::Json line = rec::OpenKey(path);
            line["ok"] = call.ok;
            return rec::LineText(line);
        }
        case Kind::Close:
            return rec::LineText(rec::CloseKey(path));
        case Kind::Control:
            break;
    }
    // A size of 0 must give a null pointer: the offset may then equal bytes_.size(), where
    // indexing is out of range.
    const std::uint8_t* input = call.inputSize != 0 ? &bytes_[call.inputAt] : nullptr;
    const std::uint8_t* reply =
        std::max(call.returned, call.changed) != 0 ? &bytes_[call.replyAt] : nullptr;
    IoResult result;
    result.ok = call.ok;
    result.bytesReturned = call.returned;
    result.error = call.error;
    return rec::LineText(
        rec::IoctlLine(rec::IoctlKey(path, call.code, input, call.inputSize, call.outputSize),
                       result, reply, call.outputSize, call.changed));
}

void Trace::MakeLines() {
    for (const Call& call : calls_) {
        lines_.push_back(LineOf(call));
        if (file_.is_open()) WriteToFile(lines_.back());
    }
    // Records and bytes are cleared together, as the next call's offsets start again at 0.
    calls_.clear();
    bytes_.clear();
}

void Trace::WriteToFile(const std::string& line) {
    if (writeFailed_) return;
    // flushed line by line so that a run that ends abruptly leaves a whole trace
    file_ << line << '\n';
    file_.flush();
    // Tested after the flush because buffered output may fail only when it is pushed out.
    if (!file_) {
        writeFailed_ = true;
        std::fprintf(stderr, "TAVRIN_EMU: key 'trace': cannot write to %s; the trace stops here\n",
                     rec::LineText(rec::Json(path_)).c_str());
    }
}

}  // namespace tavrin
