/*
 * Keeps bytes in one heap block whose used size is tracked apart from its capacity, so emptying it
 * need not free it. Append gets room from Reserve before copying, and a failed Reserve leaves the
 * old bytes intact. Clear passes an oversized block to Release.
 */
#include "log/log_buffer.h"

#include <cstring>
#include <new>
#include <utility>

namespace tavrin {

namespace {

// The first storage holds a few dozen typical lines.
constexpr std::size_t kFirstCapacity = 4096;

}  // namespace

LogBuffer::~LogBuffer() {
    Release();
}

bool LogBuffer::Append(const char* text, std::size_t length) {
    if (length > capacity_ - size_ && !Reserve(size_ + length)) return false;
    // A fresh buffer has no block yet, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (length != 0) std::memcpy(bytes_ + size_, text, length);
    size_ += length;
    return true;
}

void LogBuffer::SwapWith(LogBuffer& other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
}

void LogBuffer::Clear() {
    size_ = 0;
    if (capacity_ > kKeptCapacity) Release();
}

bool LogBuffer::Reserve(std::size_t needed) {
    if (needed < size_) return false;  // the size would wrap around
    std::size_t capacity = capacity_ < kFirstCapacity ? kFirstCapacity : capacity_;
    // Doubles until it fits: 4096 with 10000 needed becomes 16384. Near the top of the range it
    // takes the exact size instead, as doubling would wrap.
    while (capacity < needed) {
        if (capacity > static_cast<std::size_t>(-1) / 2) {
            capacity = needed;
            break;
        }
        capacity *= 2;
    }
    char* bytes = static_cast<char*>(::operator new(capacity, std::nothrow));
    if (bytes == nullptr) return false;
    if (size_ != 0) std::memcpy(bytes, bytes_, size_);
    ::operator delete(bytes_);
    bytes_ = bytes;
    capacity_ = capacity;
    return true;
}

// Leaves size_ alone, so a caller that goes on using the buffer must zero it first, as Clear does.
void LogBuffer::Release() {
    ::operator delete(bytes_);
    bytes_ = nullptr;
    capacity_ = 0;
}

}  // namespace tavrin
