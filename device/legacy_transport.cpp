/*
 * Carries out the device commands over the driver's own control codes. Requests pass through the
 * shared RequestPath, which decides whether a reply counts as answered, and each method then
 * either decodes the reply or passes the failure on. The object keeps no state of its own between
 * calls: the handle from Open goes to the adopter and comes back as an argument to each command.
 * The start command alone is repeated, by handing one attempt to RepeatStart.
 */
#include "device/legacy_transport.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/request_buffer.h"
#include "device/start_retry.h"
#include "device/wire_format.h"

namespace tavrin {

bool LegacyTransport::Open(const HandleAdopter& adopt) {
    const OsHandle handle = device_.io.Open(wire::kLegacyDeviceName);
    if (handle == kInvalidHandle) return false;
    // From here on the handle is the adopter's to keep and close, so nothing after this call may
    // close it.
    adopt(handle);
    return true;
}

bool LegacyTransport::Present(const HandleAdopter& /*adopt*/) {
    const OsHandle trial = device_.io.Open(wire::kLegacyDeviceName);
    if (trial == kInvalidHandle) return false;
    device_.io.Close(trial);
    return true;
}

CommandResult LegacyTransport::GetDeviceInfo(OsHandle handle, DeviceInfo* info) {
    // One record is both the input and the reply area, so it carries the
    // input fields (not zeros) into the request; the reply length check
    // keeps those from being read back as the device's answer.
    std::vector<std::uint8_t> record;
    // When the memory cannot be had, the default CommandResult goes back and *info stays
    // untouched.
    if (!ObtainRequestBuffer(&record, [] { return wire::BuildLegacyInfoRecord(); })) return {};
    const auto size = static_cast<std::uint32_t>(record.size());
    const Exchanged sent =
        requests_.Exchange(handle, wire::kIoctlKvGetDeviceInfo, record.data(), size, record.data(),
                           size, wire::kLegacyInfoReplyNeeded);
    if (!sent.answered) return sent.failure;

    const std::uint32_t bytesReturned = sent.bytesReturned;
    const std::uint8_t* reply = record.data();
    DeviceInfo decoded;  // fields the reply stops short of stay empty
    // An answered reply has at least 40 bytes, so the product ID (bytes 28 to 31) and the firmware
    // version (36 to 39) need no length check of their own. The fields after them do.
    decoded.ProductId = wire::GetU32(reply + wire::kLegacyInfoProductIdOffset);
    decoded.FirmwareVersion = wire::GetU32(reply + wire::kLegacyInfoFirmwareVersionOffset);
    if (bytesReturned >= wire::kLegacyInfoAuxValueOffset + 4)
        decoded.AuxValue = wire::GetU32(reply + wire::kLegacyInfoAuxValueOffset);
    static_assert(sizeof decoded.InfoText == wire::kLegacyInfoTextSize, "text field size");
    if (bytesReturned > wire::kLegacyInfoTextOffset) {
        // The copy is bounded by what arrived and by the field: an 80-byte reply gives 80 - 68 =
        // 12 text bytes, while a full 132-byte one gives min(64, 32) = 32.
        const std::size_t textBytes = std::min<std::size_t>(
            bytesReturned - wire::kLegacyInfoTextOffset, sizeof decoded.InfoText);
        std::memcpy(decoded.InfoText, reply + wire::kLegacyInfoTextOffset, textBytes);
    }
    // A text that fills all 32 bytes may come without a terminator, so the last byte is given up
    // for one and at most 31 characters survive.
    decoded.InfoText[sizeof decoded.InfoText - 1] = '\0';
    *info = decoded;
    return CommandResult::Of(0);
}

CommandResult LegacyTransport::StartFWUpgrading(OsHandle handle, std::uint32_t codeSize,
                                                std::int32_t /*upgradeType*/,
                                                std::uint32_t* preferredChunkSize) {
    std::vector<std::uint8_t> request;
    if (!ObtainRequestBuffer(&request,
                             [codeSize] { return wire::BuildLegacyStartRequest(codeSize); }))
        return {};
    // The request is built once and sent unchanged in every round, but the reply area is new and
    // preset each time, so one round's answer cannot leak into the next. The captures are
    // references, which is sound because RepeatStart finishes before this method returns.
    const StartAttempt attempt = [&](StartAnswer* answer) {
        std::uint8_t reply[wire::kStartReplySize];
        PresetStartReply(reply);
        const Exchanged sent = requests_.Exchange(
            handle, wire::kIoctlKvFwUpgradeStart, request.data(),
            static_cast<std::uint32_t>(request.size()), reply, sizeof reply, wire::kStartReplySize);
        if (sent.answered) *answer = ReadStartReply(reply);
        return sent;
    };
    return RepeatStart(device_.clock, log_, attempt, preferredChunkSize);
}

CommandResult LegacyTransport::WriteFWData(OsHandle handle, std::uint32_t length,
                                           std::int32_t /*upgradeType*/, const std::uint8_t* data) {
    // The chunk goes out straight from the caller's buffer.
    std::uint8_t reply[wire::kStatusReplySize];
    wire::PutU32(reply, wire::kDataStatusPreset);
    const Exchanged sent = requests_.Exchange(handle, wire::kIoctlKvFwUpgradeData, data, length,
                                              reply, sizeof reply, wire::kStatusReplySize);
    if (!sent.answered) return sent.failure;
    // The device's word becomes the command's value as a signed number, so 0xFFFFFFFF comes out as
    // -1.
    return CommandResult::Of(static_cast<int>(wire::GetU32(reply)));
}

CommandResult LegacyTransport::CompleteFWUpgrading(OsHandle handle, std::int32_t /*upgradeType*/) {
    std::uint8_t reply[wire::kStatusReplySize] = {};  // not read
    // With 0 reply bytes needed, success from the platform is enough, even with an empty reply.
    const Exchanged sent =
        requests_.Exchange(handle, wire::kIoctlKvFwUpgradeStop, nullptr, 0, reply, sizeof reply, 0);
    return sent.answered ? CommandResult::Of(0) : sent.failure;
}

}  // namespace tavrin
