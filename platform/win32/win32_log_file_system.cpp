#include "platform/win32/win32_log_file_system.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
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
    // CREATE_NEW: a file of that name (an earlier run's log, another copy's)
    // is never opened, so never emptied. FILE_SHARE_READ is _SH_DENYWR: other
    // processes may read the log while it is open but not write or delete it.
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // A text stream, as "w+t" gives: every LF stored as CR LF, whatever _fmode says.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_TEXT | _O_RDWR);
    FILE* stream = descriptor >= 0 ? _fdopen(descriptor, "w+t") : nullptr;
    if (stream == nullptr) {
        if (descriptor >= 0)
            _close(descriptor);  // closes the handle too
        else
            CloseHandle(file);
        DeleteFileA(name.c_str());
        return nullptr;
    }
    return std::make_unique<Win32LogFile>(stream);
}

bool Win32LogFileSystem::DeleteLog(const std::string& name) {
    return DeleteFileA(name.c_str()) != FALSE;
}

}  // namespace tavrin
