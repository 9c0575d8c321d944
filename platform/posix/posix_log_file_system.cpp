#include "platform/posix/posix_log_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tavrin {

namespace {

// Stores bytes as a Windows text stream does: LF becomes CR LF, so the file
// holds the same bytes on both systems.
class PosixLogFile : public LogFile {
  public:
    explicit PosixLogFile(FILE* stream) : stream_(stream) {}
    ~PosixLogFile() override { std::fclose(stream_); }  // also releases the lock

    PosixLogFile(const PosixLogFile&) = delete;
    PosixLogFile& operator=(const PosixLogFile&) = delete;

    // The stored bytes are built in a block of their own and handed to the
    // stream a block at a time: a batch holds thousands of short lines, and
    // a stream call per line and per line end would cost more than the
    // copying.
    void Write(const char* text, std::size_t size) override {
        const char* const end = text + size;
        std::size_t used = 0;
        while (text < end) {
            // Room for the longest piece that fits plus its CR LF.
            const std::size_t room = sizeof expanded_ - used - 2;
            const std::size_t span = std::min(room, static_cast<std::size_t>(end - text));
            const void* found = std::memchr(text, '\n', span);
            const std::size_t piece =
                found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text)
                                 : span;
            std::memcpy(expanded_ + used, text, piece);
            used += piece;
            text += piece;
            if (found != nullptr) {
                expanded_[used++] = '\r';
                expanded_[used++] = '\n';
                ++text;
            }
            if (used > sizeof expanded_ - 3 || text == end) {
                std::fwrite(expanded_, 1, used, stream_);
                used = 0;
            }
        }
    }

    void Flush() override { std::fflush(stream_); }

  private:
    FILE* stream_;
    char expanded_[64 * 1024];
};

bool SameFile(int fd, const std::string& name) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && stat(name.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The log's name is predictable and its folder may be shared: a link planted
// under that name must not lead us into another file. Only a plain file with
// no other name is ours to empty, write or delete.
bool PlainFileOfItsOwn(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

// Opens `name` and takes its lock without changing a byte of it. -1 when the
// file cannot be opened, is a symbolic link, is not a plain file with one
// link, or another process holds the lock.
int OpenLocked(const std::string& name, int flags) {
    // The copy that held the lock may delete the name between our open and
    // our lock; we would then hold a lock on a file nobody can see. Retry on
    // the file that the name refers to now.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // O_NONBLOCK: a FIFO under the name must not stall the open.
        const int fd = open(name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0) return -1;
        if (!PlainFileOfItsOwn(fd)) {
            close(fd);
            return -1;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return -1;
        }
        if (SameFile(fd, name)) return fd;
        close(fd);
        if ((flags & O_CREAT) == 0) return -1;
    }
    return -1;
}

}  // namespace

std::unique_ptr<LogFile> PosixLogFileSystem::OpenLog(const std::string& name) {
    const int fd = OpenLocked(name, O_RDWR | O_CREAT);
    if (fd < 0) return nullptr;
    // "w+": emptied, but only now that the file is ours.
    if (ftruncate(fd, 0) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* stream = fdopen(fd, "w+");
    if (stream == nullptr) {
        close(fd);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_.insert(name);
    }
    return std::make_unique<PosixLogFile>(stream);
}

bool PosixLogFileSystem::DeleteLog(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (opened_.count(name) == 0) return false;  // another copy's log, or nobody's
    }
    // Holding the lock while unlinking keeps a copy that has the file open as
    // its log (our own open log included) from losing it.
    const int fd = OpenLocked(name, O_RDONLY);
    if (fd < 0) return false;
    const bool removed = unlink(name.c_str()) == 0;
    close(fd);
    if (removed) {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_.erase(name);
    }
    return removed;
}

}  // namespace tavrin
