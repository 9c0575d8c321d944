// The start request's retries, the same on either transport: while the
// device answers "not ready" (an alert sound still playing) the start is
// sent again a second later, six times at most.
#pragma once

#include <cstdint>
#include <functional>

#include "device/command_result.h"
#include "device/request_path.h"
#include "log/diagnostic_log.h"
#include "platform/clock.h"

namespace tavrin {

// The words of a start reply.
struct StartAnswer {
    std::uint32_t status = 0;
    std::uint32_t preferredChunkSize = 0;
};

// A start reply area as it must be before each request: until the device
// answers, the start reads as not ready with no preferred chunk size, so an
// unwritten answer never passes for the last one.
void PresetStartReply(std::uint8_t* reply);
StartAnswer ReadStartReply(const std::uint8_t* reply);

// One start request on its transport: *answer is set when it was answered.
using StartAttempt = std::function<Exchanged(StartAnswer* answer)>;

// Sends `attempt` until the device is ready or has been waited for six
// times; the result is the last status, or the failure of a request.
// `preferredChunkSize`, when given, receives each answer's preference.
CommandResult RepeatStart(Clock& clock, DiagnosticLog& log, const StartAttempt& attempt,
                          std::uint32_t* preferredChunkSize);

}  // namespace tavrin
