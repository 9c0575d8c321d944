#include "platform/posix/posix_process_host.h"

#include <errno.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tavrin {

namespace {

constexpr int kHighPriorityNice = -10;  // about what HIGH_PRIORITY_CLASS is on Windows
constexpr char kMutexPrefix[] = "tavrin-mutex:";

std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Abstract address: a leading zero byte, then the prefix and the name. A name
// too long for sun_path is replaced by its hash, so any name works.
socklen_t MakeAddress(const std::string& name, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::string text = kMutexPrefix + name;
    const std::size_t room = sizeof address->sun_path - 1;  // after the zero byte
    if (text.size() > room) {
        char hashed[64];
        std::snprintf(hashed, sizeof hashed, "%s#%016llx", kMutexPrefix,
                      static_cast<unsigned long long>(Fnv1a(name)));
        text = hashed;
    }
    std::memcpy(address->sun_path + 1, text.data(), text.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
}

// A lock that cannot be made is not a copy that holds it: say which call
// failed, so nobody goes looking for another copy.
void ReportLockFailure(const char* call, int error) {
    std::fprintf(stderr, "the single-instance lock cannot be made (%s: %s)\n", call,
                 std::strerror(error));
}

}  // namespace

void PosixProcessHost::RaisePriority() {
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (errno != 0 || current <= kHighPriorityNice) return;
    setpriority(PRIO_PROCESS, 0, kHighPriorityNice);  // fails without CAP_SYS_NICE: ignored
}

bool PosixProcessHost::CreateSingleInstanceMutex(const std::string& name, bool* alreadyExists) {
    *alreadyExists = false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ReportLockFailure("socket", errno);
        return false;
    }

    sockaddr_un address;
    const socklen_t length = MakeAddress(name, &address);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        close(fd);
        if (error != EADDRINUSE) {
            ReportLockFailure("bind", error);
            return false;
        }
        *alreadyExists = true;  // like ERROR_ALREADY_EXISTS: we got an answer, not the mutex
        return true;
    }

    std::lock_guard<std::mutex> lock(mutex_);
    heldSockets_.push_back(fd);
    return true;
}

}  // namespace tavrin
