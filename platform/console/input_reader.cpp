#include "platform/console/input_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace tavrin {

namespace {

// How often a reader without its stop pipe (no descriptor was left for it)
// looks whether it is to stop: an input that stays open must not keep the
// program from ending.
constexpr int kUnpipedStopCheckMs = 50;

}  // namespace

InputReader::InputReader(ConsoleTerminal& terminal, int fd) : terminal_(terminal), fd_(fd) {
    if (pipe(stopPipe_) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    thread_ = std::thread([this] { Run(); });
}

InputReader::~InputReader() {
    stopping_ = true;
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
    std::string pending;   // the line so far, at most kMaxInputLine bytes
    bool cutShort = false;  // the rest of the current line is being dropped
    const bool piped = stopPipe_[0] >= 0;
    for (;;) {
        pollfd watched[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const int ready = poll(watched, piped ? 2 : 1, piped ? -1 : kUnpipedStopCheckMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (stopping_) return;  // the input did not end
        if (ready == 0) continue;
        char buffer[4096];
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;  // end of input, or an input that cannot be read

        // Only the new bytes are searched for a line end, and a line never
        // grows past the cap, so a long line costs its length once.
        const char* at = buffer;
        const char* const end = buffer + got;
        while (at < end) {
            const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
            const char* lineEnd = found != nullptr ? static_cast<const char*>(found) : end;
            if (!cutShort) {
                const auto length = static_cast<std::size_t>(lineEnd - at);
                const std::size_t room = kMaxInputLine - pending.size();
                pending.append(at, std::min(length, room));
                if (length > room) {
                    cutShort = true;
                    terminal_.AddInputNote("a line longer than " + std::to_string(kMaxInputLine) +
                                           " bytes: the rest of it is dropped");
                }
            }
            if (found == nullptr) break;
            terminal_.AddInputLine(pending);
            pending.clear();
            cutShort = false;
            at = lineEnd + 1;
        }
    }
    // A last line without its line feed still counts.
    if (!pending.empty()) terminal_.AddInputLine(pending);
    terminal_.EndInput();
}

}  // namespace tavrin
