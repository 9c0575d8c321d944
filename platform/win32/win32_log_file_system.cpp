#include "platform/win32/win32_log_file_system.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <share.h>
#include <windows.h>

#include <cstdio>

namespace tavrin {

namespace {

// The text stream itself stores each LF as CR LF.
class Win32LogFile : public LogFile {
  public:
    explicit Win32LogFile(FILE* stream) : stream_(stream) {}
    ~Win32LogFile() override { std::fclose(stream_); }

    Win32LogFile(const Win32LogFile&) = delete;
    Win32LogFile& operator=(const Win32LogFile&) = delete;

    void Write(const char* text, std::size_t size) override { std::fwrite(text, 1, size, stream_); }

    void Flush() override { std::fflush(stream_); }

  private:
    FILE* stream_;
};

}  // namespace

std::unique_ptr<LogFile> Win32LogFileSystem::OpenLog(const std::string& name) {
    // "t" spells out the text mode that "w+" gets by default, so a changed
    // _fmode cannot turn the CR LF translation off.
    FILE* stream = _fsopen(name.c_str(), "w+t", _SH_DENYWR);
    if (stream == nullptr) return nullptr;
    return std::make_unique<Win32LogFile>(stream);
}

bool Win32LogFileSystem::DeleteLog(const std::string& name) {
    return DeleteFileA(name.c_str()) != FALSE;
}

}  // namespace tavrin
