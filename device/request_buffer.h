// Request buffers on the device path. A buffer whose memory cannot be had is
// a failed request (-1, nothing sent), as the device commands state it, and
// never a std::bad_alloc that would end the process from the upgrade worker.
#pragma once

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace tavrin {

// *buffer := build(). False, with *buffer empty, when the memory cannot be
// obtained.
template <typename Build>
bool ObtainRequestBuffer(std::vector<std::uint8_t>* buffer, Build&& build) noexcept {
    try {
        *buffer = std::forward<Build>(build)();
        return true;
    } catch (const std::bad_alloc&) {
        buffer->clear();
        return false;
    }
}

}  // namespace tavrin
