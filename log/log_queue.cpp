/*
 * Keeps log entries in a singly linked list, each entry sharing one allocation with its text.
 * NewEntry builds an entry outside the list, Append takes over its ownership, and PopFront gives
 * it back. MoveAllTo splices a whole list onto another in constant time. The head and tail are
 * null together.
 */
#include "log/log_queue.h"

#include <cstring>
#include <new>

namespace tavrin {

namespace {

std::size_t EntryBytes(std::size_t textLength) {
    return sizeof(LogQueueEntry) + textLength;
}

}  // namespace

// The block came from raw operator new and is larger than the type, so it is destroyed and freed
// in two steps, matching NewEntry.
void LogQueueEntryDeleter::operator()(LogQueueEntry* entry) const noexcept {
    entry->~LogQueueEntry();
    ::operator delete(static_cast<void*>(entry));
}

LogQueue::~LogQueue() {
    while (head_ != nullptr) PopFront();
}

LogQueueEntryPtr LogQueue::NewEntry(const char* text, std::size_t length) {
    void* block = ::operator new(EntryBytes(length), std::nothrow);
    if (block == nullptr) return nullptr;
    auto* entry = new (block) LogQueueEntry;
    entry->length = length;
    std::memcpy(entry->Text(), text, length);
    return LogQueueEntryPtr(entry);
}

void LogQueue::Append(LogQueueEntryPtr entry) {
    LogQueueEntry* last = entry.release();
    last->next = nullptr;
    if (tail_ == nullptr) {
        head_ = last;
    } else {
        tail_->next = last;
    }
    tail_ = last;
    ++size_;
    bytesHeld_ += EntryBytes(last->length);
}

void LogQueue::MoveAllTo(LogQueue& taker) {
    // Moving a queue onto itself would link its tail to its own head and then drop the lot.
    if (head_ == nullptr || &taker == this) return;
    if (taker.tail_ == nullptr) {
        taker.head_ = head_;
    } else {
        taker.tail_->next = head_;
    }
    taker.tail_ = tail_;
    taker.size_ += size_;
    taker.bytesHeld_ += bytesHeld_;
    head_ = nullptr;
    tail_ = nullptr;
    size_ = 0;
    bytesHeld_ = 0;
}

// The queue must not be empty, as head_ is followed unchecked.
LogQueueEntryPtr LogQueue::PopFront() {
    LogQueueEntryPtr first(head_);
    head_ = head_->next;
    if (head_ == nullptr) tail_ = nullptr;
    --size_;
    // Subtracts what Append added, provided the entry's length has not changed since.
    bytesHeld_ -= EntryBytes(first->length);
    first->next = nullptr;
    return first;
}

}  // namespace tavrin
