// LogBuffer: finished log lines as one run of bytes in arrival order. The
// log keeps its queue of lines waiting for the writer in one of them.
#pragma once

#include <cstddef>

namespace tavrin {

// A growable byte buffer that lines are appended to. Two of them make the
// log's double buffer: logging threads append to one under the queue lock,
// and the writer swaps it for its own empty one and writes the bytes with the
// lock released. Both keep their storage across swaps, so once the buffers
// have grown to a batch's size a line costs a copy and no allocation. Not
// locked itself: the log guards it with its queue lock.
class LogBuffer {
  public:
    // Storage beyond this is given back once written, so a burst of lines
    // does not keep its memory for the rest of the run.
    static constexpr std::size_t kKeptCapacity = 256 * 1024;

    LogBuffer() = default;
    ~LogBuffer();
    LogBuffer(const LogBuffer&) = delete;
    LogBuffer& operator=(const LogBuffer&) = delete;

    // Copies `length` bytes of `text` after the queued ones. The storage at
    // least doubles when it grows, so appends take amortised constant time
    // however long the queue is. False, with nothing queued, when memory is
    // short; the caller then loses that line.
    bool Append(const char* text, std::size_t length);

    // Exchanges the contents and storage of the two queues: a few pointer
    // moves, so the writer can take a batch under the lock and write it after.
    void SwapWith(LogBuffer& other) noexcept;

    // Forgets the queued bytes. Keeps the storage for the next batch unless
    // it is larger than kKeptCapacity.
    void Clear();

    // The queued bytes, in arrival order; valid until the next Append, Clear
    // or SwapWith.
    const char* Data() const { return bytes_; }
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

    // Bytes of storage held, queued or not; lets tests and a benchmark check
    // what waiting lines cost.
    std::size_t Capacity() const { return capacity_; }

  private:
    bool Reserve(std::size_t needed);
    void Release();

    char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace tavrin
