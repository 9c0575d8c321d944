// The command-line record: the run's modes, read from the arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log/diagnostic_log.h"

namespace tavrin {

class CMyCommandLineInfo {
  public:
    explicit CMyCommandLineInfo(DiagnosticLog& log) : log_(log) {}

    // One argument, its option prefix ("-" or "/") already removed when
    // isFlag is true. Only the first character counts.
    void ParseParam(const char* lpszParam, bool isFlag, bool isLast);

    bool SilentMode = false;
    bool CheckMode = true;
    bool ProgressMode = false;
    const char* TextParameter = nullptr;  // points into the caller's argument strings
    std::uint32_t HexParameter = 0;

  private:
    DiagnosticLog& log_;
};

// Start-up's walk over the arguments (program path already left out):
// strips one leading "-" or "/" and hands each argument to ParseParam, in
// order. The strings must outlive the record.
void ParseCommandLine(const std::vector<std::string>& arguments, CMyCommandLineInfo& info);

// strtoul(text, nullptr, 16) with a 32-bit unsigned long, the same on every
// platform: blanks skipped, an optional sign and "0x", digits until the first
// non-hex character; 0 without digits; saturates at 0xFFFFFFFF.
std::uint32_t ParseHex32(const char* text);

}  // namespace tavrin
