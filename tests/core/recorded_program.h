// A whole silent or progress run of the program on the emulator, recorded
// or replayed when asked, and what it left: shared by the tests of the
// recorder, the recording reader and the replay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

std::vector<std::string> Lines(const std::string& text);
std::vector<std::string> SortedLines(const std::string& text);

// The log without its time stamps.
std::string Unstamped(const std::string& log);

struct RunResult {
    std::int32_t exitCode = 0;
    std::string log;
    bool replayed = false;
    bool replayClean = false;
    std::string replayMessage;
};

struct RunOptions {
    std::string recordTo;             // TAVRIN_RECORD; empty: off
    std::vector<std::uint8_t> image;  // the carried image instead of the program's own
};

// A run recorded into `path`.
inline RunOptions RecordingTo(const std::string& path) {
    RunOptions options;
    options.recordTo = path;
    return options;
}

// The whole program once, silent or progress, on the emulator of `emu`.
RunResult RunProgram(const std::string& emu, const std::vector<std::string>& arguments,
                     const RunOptions& options = RunOptions());

}  // namespace tavrin
