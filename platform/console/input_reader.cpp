#include "platform/console/input_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tavrin {

InputReader::InputReader(ConsoleTerminal& terminal, int fd) : terminal_(terminal), fd_(fd) {
    if (pipe(stopPipe_) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    thread_ = std::thread([this] { Run(); });
}

InputReader::~InputReader() {
    if (stopPipe_[1] >= 0) {
        const char stop = 's';
        while (write(stopPipe_[1], &stop, 1) < 0 && errno == EINTR) {
        }
    }
    thread_.join();
    for (int end : stopPipe_)
        if (end >= 0) close(end);
}

void InputReader::Run() {
    std::string pending;
    for (;;) {
        pollfd watched[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const nfds_t count = stopPipe_[0] >= 0 ? 2 : 1;
        if (poll(watched, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (count == 2 && watched[1].revents != 0) return;  // stopping: the input did not end
        char buffer[512];
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;  // end of input, or an input that cannot be read
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            terminal_.AddInputLine(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    // A last line without its line feed still counts.
    if (!pending.empty()) terminal_.AddInputLine(pending);
    terminal_.EndInput();
}

}  // namespace tavrin
