/*
 * Holds what the transports share: their names for reports and the one abort request.
 */
#include "device/transport.h"

#include "device/wire_format.h"

namespace tavrin {

const char* TransportName(Transport transport) {
    switch (transport) {
        case Transport::Legacy:
            return "legacy";
        case Transport::AVStream:
            return "avstream";
    }
    return "unknown";
}

CommandResult DeviceTransport::AbortFWUpgrading(OsHandle handle) {
    std::uint8_t reply[wire::kStatusReplySize] = {};  // not read
    // The abort has no input and needs no reply bytes, so it succeeds whenever the platform
    // accepts the request.
    const Exchanged sent = requests_.Exchange(handle, wire::kIoctlKvFwUpgradeAbort, nullptr, 0,
                                              reply, sizeof reply, 0);
    return sent.answered ? CommandResult::Of(0) : sent.failure;
}

}  // namespace tavrin
