// The one request path every device command goes through, on either
// transport.
#pragma once

#include <cstdint>

#include "device/command_result.h"
#include "log/diagnostic_log.h"
#include "platform/kernel_io.h"

namespace tavrin {

// What one request came to.
struct Exchanged {
    bool answered = false;            // succeeded with at least the bytes needed
    std::uint32_t bytesReturned = 0;  // the reply's length, 0 on failure
    // The command's failed result for this request: refused, with the
    // platform's error code, when the platform refused it.
    CommandResult failure;
};

class RequestPath {
  public:
    RequestPath(KernelIo& io, DiagnosticLog& log) : io_(io), log_(log) {}

    // `code` on `handle` with the caller's areas, handed to KernelIo::Control
    // as they are (see the rules there; the reply area is not cleared, so a
    // preset or a shared input record stays what the caller put there).
    // Answered when the platform reports success and the reply holds at
    // least `replyNeeded` bytes: a shorter reply stops short of the last word
    // the caller reads, so a stale or partial reply is never taken for a
    // product, version or status. The AVStream SET requests pass 0 and rely
    // on their presets instead (avstream_transport.cpp says why).
    // A refusal by the platform carries its error code back, for the caller
    // to show; a short reply is logged instead (there is no code to show).
    Exchanged Exchange(OsHandle handle, std::uint32_t code, const void* input,
                       std::uint32_t inputSize, void* output, std::uint32_t outputSize,
                       std::uint32_t replyNeeded);

    void LogShortReply(std::uint32_t code, std::uint32_t bytesReturned, std::uint32_t needed);

  private:
    KernelIo& io_;
    DiagnosticLog& log_;
};

}  // namespace tavrin
