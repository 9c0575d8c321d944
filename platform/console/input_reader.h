// Reads the user's lines from a file descriptor (standard input) on a thread
// of its own and hands them to the terminal; tells it when the input ends,
// also when the descriptor is closed or cannot be read.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

#include "platform/console/console_terminal.h"

namespace tavrin {

// Longest line handed on; the words the console knows are short. The rest of
// a longer line is dropped, with a note on the terminal.
constexpr std::size_t kMaxInputLine = 1024;

class InputReader {
  public:
    // Starts reading `fd` at once.
    InputReader(ConsoleTerminal& terminal, int fd);
    // Stops reading, also while a read would block, and joins the thread.
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

  private:
    void Run();

    ConsoleTerminal& terminal_;
    const int fd_;
    int stopPipe_[2] = {-1, -1};  // written once to wake the reader for good
    // Set before the wake-up; the reader without a pipe (no descriptor was
    // left for it) looks at it between short waits instead.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tavrin
