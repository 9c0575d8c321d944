/*
 * Open, Close and Control each build one JSON object, turn it into text and hand it to Add, the
 * one place that stores lines and writes them out. Lines added before OpenFile succeeds stay in
 * memory only.
 */
#include "platform/emu/trace.h"

#include "record/recording_format.h"

namespace tavrin {

Trace::~Trace() {
    if (file_ != nullptr) std::fclose(file_);
}

bool Trace::OpenFile(const std::string& path, std::string* error) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "ab");
    if (file_ == nullptr) {
        *error = "TAVRIN_EMU: key 'trace': cannot open '" + path + "' for writing";
        return false;
    }
    return true;
}

void Trace::Open(const std::string& path, bool ok) {
    rec::Json line = rec::OpenKey(path);
    line["ok"] = ok;
    Add(rec::LineText(line));
}

void Trace::Close(const std::string& path) {
    Add(rec::LineText(rec::CloseKey(path)));
}

void Trace::Control(const std::string& path, std::uint32_t code, const std::uint8_t* input,
                    std::size_t inputSize, std::uint32_t outputSize, bool ok, std::uint32_t error,
                    const std::uint8_t* reply, std::size_t replySize) {
    rec::Json line = rec::IoctlKey(path, code, input, inputSize, outputSize);
    // The answer joins the object that holds the request, so one line carries both.
    rec::AddIoctlAnswer(&line, ok, error, static_cast<std::uint32_t>(replySize), reply, replySize);
    Add(rec::LineText(line));
}

void Trace::Add(std::string line) {
    // Once a write has failed the file is skipped for good, but lines still collect in memory.
    if (file_ != nullptr && !writeFailed_) {
        // flushed line by line so that a run that ends abruptly leaves a whole trace
        const bool written = std::fputs(line.c_str(), file_) >= 0 &&
                             std::fputc('\n', file_) != EOF && std::fflush(file_) == 0;
        if (!written) {
            writeFailed_ = true;
            std::fprintf(stderr,
                         "TAVRIN_EMU: key 'trace': cannot write to %s; the trace stops here\n",
                         rec::LineText(rec::Json(path_)).c_str());
        }
    }
    // The move has to stay last, since the file write above still reads the line.
    lines_.push_back(std::move(line));
}

}  // namespace tavrin
