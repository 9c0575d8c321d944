// Feeds arbitrary argument lists (one argument per line) to the command-line
// parser, with the log running so every argument is also formatted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

class StillClock : public tavrin::Clock {
  public:
    // The same moment on every call, so the time cannot make two runs of one input differ.
    tavrin::LocalTime Now() override { return {2014, 3, 5, 9, 7, 3, 45}; }
    void Sleep(std::uint32_t) override {}
};

class NullLogFile : public tavrin::LogFile {
  public:
    void Write(const char*, std::size_t) override {}
    void Flush() override {}
};

class NullLogFiles : public tavrin::LogFileSystem {
  public:
    std::unique_ptr<tavrin::LogFile> OpenLog(const std::string&) override {
        return std::make_unique<NullLogFile>();
    }
    bool DeleteLog(const std::string&) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static StillClock clock;
    static NullLogFiles files;
    static tavrin::DiagnosticLog log(clock, files);
    // A static initializer runs once, so the log is started on the first input and stays in use
    // for later ones.
    static const bool started = log.StartLog("fuzz.log") == tavrin::kLogOk;
    (void)started;

    // One empty argument to begin with, so back() is valid from the first byte: empty input gives
    // one empty argument, and "a\n" gives "a" and an empty one.
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[i]));
    }
    tavrin::CMyCommandLineInfo info(log);
    tavrin::ParseCommandLine(arguments, info);
    // The trap ends the process, which libFuzzer reports as a crash together with the input that
    // caused it.
    if (info.ProgressMode && !info.SilentMode) __builtin_trap();  // progress is always silent
    return 0;
}
