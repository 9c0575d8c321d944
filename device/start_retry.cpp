/*
 * Runs the start request in rounds until the device reports ready, and converts between reply
 * bytes and StartAnswer. The transport's attempt presets its reply area, sends, and reads the
 * answer back, while the loop here decides whether to wait and go on.
 */
#include "device/start_retry.h"

#include "device/wire_format.h"

namespace tavrin {

namespace {

constexpr std::uint32_t kStartAttempts = 6;
constexpr std::uint32_t kNotReadyWaitMs = 1000;
constexpr std::uint32_t kStartStatusPreset = 0xFFFFFFFFu;  // not ready (all bits set)
constexpr std::uint32_t kStartPreferredPreset = 0;         // no preferred chunk size

}  // namespace

void PresetStartReply(std::uint8_t* reply) {
    wire::PutU32(reply + wire::kStartStatusOffset, kStartStatusPreset);
    wire::PutU32(reply + wire::kStartPreferredChunkOffset, kStartPreferredPreset);
}

StartAnswer ReadStartReply(const std::uint8_t* reply) {
    StartAnswer answer;
    answer.status = wire::GetU32(reply + wire::kStartStatusOffset);
    answer.preferredChunkSize = wire::GetU32(reply + wire::kStartPreferredChunkOffset);
    return answer;
}

CommandResult RepeatStart(Clock& clock, DiagnosticLog& log, const StartAttempt& attempt,
                          std::uint32_t* preferredChunkSize) {
    std::uint32_t status = 0;
    for (std::uint32_t round = 1; round <= kStartAttempts; ++round) {
        StartAnswer answer;
        const Exchanged sent = attempt(&answer);
        // Only a "not ready" answer is worth another round; a refused or short request ends the
        // loop at once, without a wait.
        if (!sent.answered) return sent.failure;
        status = answer.status;
        // Written before the status is judged, so the caller's value follows the latest answer
        // even if the device never gets ready.
        if (preferredChunkSize != nullptr) *preferredChunkSize = answer.preferredChunkSize;
        if (wire::IsStartReadyStatus(status)) break;

        // The sixth wait is followed by no further request.
        clock.Sleep(kNotReadyWaitMs);
        log.LogMessage("Wait for any alert sound stop - %u sec\n", round);
    }
    CommandResult result;
    // After six unready rounds, about six seconds of waiting, this is still the unready status, so
    // the caller must check the value.
    result.value = static_cast<int>(status);
    return result;
}

}  // namespace tavrin
