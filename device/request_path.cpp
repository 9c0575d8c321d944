/*
 * Sends one control request and sorts the outcome into refused, too short or answered. Callers
 * test `answered` first and read their reply area only when it is set.
 */
#include "device/request_path.h"

namespace tavrin {

Exchanged RequestPath::Exchange(OsHandle handle, std::uint32_t code, const void* input,
                                std::uint32_t inputSize, void* output, std::uint32_t outputSize,
                                std::uint32_t replyNeeded) {
    const IoResult result = io_.Control(handle, code, input, inputSize, output, outputSize);
    Exchanged exchanged;
    if (!result.ok) {
        exchanged.failure = CommandResult::Refused(io_, result.error);
        return exchanged;
    }
    exchanged.bytesReturned = result.bytesReturned;
    // A short reply leaves `failure` at its default, without a platform error code, yet keeps the
    // byte count. With `replyNeeded` 0 this branch is never taken.
    if (result.bytesReturned < replyNeeded) {
        LogShortReply(code, result.bytesReturned, replyNeeded);
        return exchanged;
    }
    exchanged.answered = true;
    return exchanged;
}

void RequestPath::LogShortReply(std::uint32_t code, std::uint32_t bytesReturned,
                                std::uint32_t needed) {
    log_.LogMessage("DeviceIoControl 0x%x: reply of %u bytes, %u needed\n", code, bytesReturned,
                    needed);
}

}  // namespace tavrin
