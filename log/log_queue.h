// LogQueue: the finished log lines waiting for the writer, oldest first.
#pragma once

#include <cstddef>
#include <memory>

namespace tavrin {

// One queued line. The text follows the header in the same allocation, sized
// to the line, so a short line costs a short block.
struct LogQueueEntry {
    LogQueueEntry* next = nullptr;
    std::size_t length = 0;

    char* Text() { return reinterpret_cast<char*>(this + 1); }
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
};

struct LogQueueEntryDeleter {
    void operator()(LogQueueEntry* entry) const noexcept;
};

using LogQueueEntryPtr = std::unique_ptr<LogQueueEntry, LogQueueEntryDeleter>;

// A singly linked list with a tail pointer, so appending costs the same however
// long the queue is. Not locked itself: the log guards it with its queue lock.
class LogQueue {
  public:
    LogQueue() = default;
    ~LogQueue();  // frees whatever was never written
    LogQueue(const LogQueue&) = delete;
    LogQueue& operator=(const LogQueue&) = delete;

    // Links every queued entry, in order, after `taker`'s last one and leaves
    // this queue empty: a few pointer moves however long the queue, so the
    // writer can take a batch under the lock and write it after.
    void MoveAllTo(LogQueue& taker);

    // Copies `length` bytes of `text` into a new entry of its own size. Null
    // when memory is short; the caller then loses that line. Called before the
    // queue lock is taken, so the allocation never happens under the lock.
    static LogQueueEntryPtr NewEntry(const char* text, std::size_t length);

    // Links `entry` after the last one.
    void Append(LogQueueEntryPtr entry);

    // Hands every entry's text to `write(text, length)` in arrival order and
    // frees each entry once it has been written.
    template <typename Write>
    void Drain(Write&& write) {
        while (head_ != nullptr) {
            LogQueueEntryPtr entry = PopFront();
            write(entry->Text(), entry->length);
        }
    }

    bool Empty() const { return head_ == nullptr; }
    std::size_t Size() const { return size_; }

    // Bytes asked of the allocator for the entries now queued (headers
    // included); lets a benchmark check what a waiting line costs.
    std::size_t BytesHeld() const { return bytesHeld_; }

  private:
    LogQueueEntryPtr PopFront();

    LogQueueEntry* head_ = nullptr;
    LogQueueEntry* tail_ = nullptr;
    std::size_t size_ = 0;
    std::size_t bytesHeld_ = 0;
};

}  // namespace tavrin
