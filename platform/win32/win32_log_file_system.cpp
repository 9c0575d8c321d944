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

bool IdentityOf(HANDLE file, std::uint32_t* volume, std::uint64_t* index) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    *volume = info.dwVolumeSerialNumber;
    *index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

}  // namespace

std::unique_ptr<LogFile> Win32LogFileSystem::OpenLog(const std::string& name) {
    // CREATE_NEW: a file of that name (an earlier run's log, another copy's)
    // is never opened, so never emptied. FILE_SHARE_READ is _SH_DENYWR: other
    // processes may read the log while it is open but not write or delete it.
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    FileIdentity made{};
    if (!IdentityOf(file, &made.volume, &made.index)) {
        CloseHandle(file);
        DeleteFileA(name.c_str());
        return nullptr;
    }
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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        created_[name] = made;
    }
    return std::make_unique<Win32LogFile>(stream);
}

bool Win32LogFileSystem::DeleteLog(const std::string& name) {
    FileIdentity made{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = created_.find(name);
        if (found == created_.end()) return false;  // another copy's log, or nobody's
        made = found->second;
    }
    // Attributes only: this open neither conflicts with a copy that has the
    // file open as its log nor keeps the deletion below from happening.
    const HANDLE file = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FileIdentity now{};
    const bool ours = IdentityOf(file, &now.volume, &now.index) && now == made;
    // A copy that has the file open as its log still keeps it: its share
    // mode refuses the deletion.
    const bool removed = ours && DeleteFileA(name.c_str()) != FALSE;
    CloseHandle(file);
    if (removed) {
        std::lock_guard<std::mutex> lock(mutex_);
        created_.erase(name);
    }
    return removed;
}

}  // namespace tavrin
