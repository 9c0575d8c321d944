// The global allocation operators of a benchmark program, routed through its
// own CountedAlloc (null when out of memory) and CountedFree so that the
// program can account for its heap. Include once per program, after both
// are declared.
#pragma once

#include <cstddef>
#include <new>

void* operator new(std::size_t size) {
    if (void* block = CountedAlloc(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAlloc(size);
}
void operator delete(void* block) noexcept {
    CountedFree(block);
}
void operator delete[](void* block) noexcept {
    CountedFree(block);
}
void operator delete(void* block, std::size_t) noexcept {
    CountedFree(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    CountedFree(block);
}
