#include "platform/posix/posix_log_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tavrin {

namespace {

// Stores bytes as a Windows text stream does: LF becomes CR LF, so the file
// holds the same bytes on both systems.
class PosixLogFile : public LogFile {
  public:
    PosixLogFile(FILE* stream, std::string name) : stream_(stream), name_(std::move(name)) {}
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
                errno = 0;
                if (std::fwrite(expanded_, 1, used, stream_) != used) ReportFailure();
                used = 0;
            }
        }
    }

    void Flush() override {
        errno = 0;
        if (std::fflush(stream_) != 0) ReportFailure();
    }

  private:
    // The log cannot tell its caller; the person running the program learns
    // once that the file misses lines.
    void ReportFailure() {
        if (reported_) return;
        reported_ = true;
        std::fprintf(stderr, "%s: cannot write the log (%s); its later lines are lost\n",
                     name_.c_str(), std::strerror(errno != 0 ? errno : EIO));
    }

    FILE* stream_;
    const std::string name_;
    bool reported_ = false;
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

// Opens the existing `path` and takes its lock without changing a byte of
// it. -1 when the file cannot be opened, is a symbolic link, is not a plain
// file with one link, or another process holds the lock.
int OpenLocked(const std::string& path) {
    // O_NONBLOCK: a FIFO under the name must not stall the open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    if (!PlainFileOfItsOwn(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, path)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

PosixLogFileSystem::PosixLogFileSystem(std::string folder) : folder_(std::move(folder)) {}

std::string PosixLogFileSystem::PathOf(const std::string& name) const {
    return folder_.empty() ? name : folder_ + "/" + name;
}

std::unique_ptr<LogFile> PosixLogFileSystem::OpenLog(const std::string& name) {
    const std::string path = PathOf(name);
    // O_EXCL: only a file this run makes is its log; O_EXCL also refuses a
    // symbolic link planted under the name, dangling or not.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return nullptr;
    // Nobody else can have it open as a log yet; the lock keeps the copies
    // that delete their own logs away from it.
    struct stat made {};
    FILE* stream =
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &made) == 0 ? fdopen(fd, "w+") : nullptr;
    if (stream == nullptr) {
        close(fd);
        unlink(path.c_str());
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_[path] = {made.st_dev, made.st_ino};
    }
    return std::make_unique<PosixLogFile>(stream, name);
}

bool PosixLogFileSystem::DeleteLog(const std::string& name) {
    const std::string path = PathOf(name);
    std::pair<dev_t, ino_t> made;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = opened_.find(path);
        if (found == opened_.end()) return false;  // another copy's log, or nobody's
        made = found->second;
    }
    // Holding the lock while unlinking keeps a copy that has the file open as
    // its log (our own open log included) from losing it.
    const int fd = OpenLocked(path);
    if (fd < 0) return false;
    struct stat now {};
    if (fstat(fd, &now) != 0 || now.st_dev != made.first || now.st_ino != made.second) {
        close(fd);  // the name holds another file now: a later run's log
        return false;
    }
    const bool removed = unlink(path.c_str()) == 0;
    close(fd);
    if (removed) {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_.erase(path);
    }
    return removed;
}

}  // namespace tavrin
