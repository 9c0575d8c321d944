// libFuzzer target: the recording reader and the replay's comparison. Any
// text is either read or refused with an error naming its line; a recording
// that is read writes back, line by line, to lines that read as the same
// calls, and every call it holds compares equal to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "record/recording_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavrin::rec;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<RecordedCall> calls;
    std::string error;
    if (!ReadRecording(text, &calls, &error)) {
        if (error.rfind("line ", 0) != 0 || !calls.empty()) std::abort();
        return 0;
    }
    std::string written;
    for (const RecordedCall& call : calls) {
        std::string difference;
        if (!SameKey(call.line, call.line, &difference)) std::abort();
        Describe(call.line);
        written += LineText(call.line) + "\n";
    }
    std::vector<RecordedCall> again;
    if (!ReadRecording(written, &again, &error)) std::abort();
    if (again.size() != calls.size()) std::abort();
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (again[i].line != calls[i].line) std::abort();
    return 0;
}
