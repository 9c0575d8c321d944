#include "platform/emu/trace.h"

namespace tavrin {

namespace {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string HexBytes(const std::uint8_t* bytes, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

const char* Bool(bool value) {
    return value ? "true" : "false";
}

}  // namespace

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
    Add("{\"op\":\"open\",\"path\":" + JsonString(path) + ",\"ok\":" + Bool(ok) + "}");
}

void Trace::Close(const std::string& path) {
    Add("{\"op\":\"close\",\"path\":" + JsonString(path) + "}");
}

void Trace::Control(const std::string& path, std::uint32_t code, const std::uint8_t* input,
                    std::size_t inputSize, std::uint32_t outputSize, bool ok,
                    const std::uint8_t* reply, std::size_t replySize) {
    char codeText[16];
    std::snprintf(codeText, sizeof codeText, "0x%08X", static_cast<unsigned>(code));
    Add("{\"op\":\"ioctl\",\"path\":" + JsonString(path) + ",\"code\":\"" + codeText +
        "\",\"in\":\"" + HexBytes(input, inputSize) +
        "\",\"out_size\":" + std::to_string(outputSize) + ",\"ok\":" + Bool(ok) + ",\"out\":\"" +
        HexBytes(reply, replySize) + "\"}");
}

void Trace::Add(std::string line) {
    if (file_ != nullptr && !writeFailed_) {
        // flushed line by line so that a run that ends abruptly leaves a whole trace
        const bool written = std::fputs(line.c_str(), file_) >= 0 &&
                             std::fputc('\n', file_) != EOF && std::fflush(file_) == 0;
        if (!written) {
            writeFailed_ = true;
            std::fprintf(stderr,
                         "TAVRIN_EMU: key 'trace': cannot write to %s; the trace stops here\n",
                         JsonString(path_).c_str());
        }
    }
    lines_.push_back(std::move(line));
}

}  // namespace tavrin
