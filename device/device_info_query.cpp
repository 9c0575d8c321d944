// The device-information query on either transport.
#include <algorithm>
#include <cstring>
#include <vector>

#include "device/duvant_device.h"
#include "device/request_buffer.h"
#include "device/wire_format.h"

namespace tavrin {

int CDuvantDevice::GetDeviceInfo(DeviceInfo* info) {
    if (info == nullptr) return -1;
    return Transport_ == Transport::Legacy ? GetLegacyDeviceInfo(info)
                                           : GetAvStreamDeviceInfo(info);
}

int CDuvantDevice::GetLegacyDeviceInfo(DeviceInfo* info) {
    // One record is both the input and the reply area, so it carries the
    // input fields (not zeros) into the request; the reply length check
    // keeps those from being read back as the device's answer.
    std::vector<std::uint8_t> record;
    if (!ObtainRequestBuffer(&record, [] { return wire::BuildLegacyInfoRecord(); })) return -1;
    const auto size = static_cast<std::uint32_t>(record.size());
    std::uint32_t bytesReturned = 0;
    if (!Exchange(wire::kIoctlKvGetDeviceInfo, record.data(), size, record.data(), size,
                  wire::kLegacyInfoReplyNeeded, &bytesReturned)) {
        return -1;
    }

    const std::uint8_t* reply = record.data();
    DeviceInfo decoded;  // fields the reply stops short of stay empty
    decoded.ProductId = wire::GetU32(reply + wire::kLegacyInfoProductIdOffset);
    decoded.FirmwareVersion = wire::GetU32(reply + wire::kLegacyInfoFirmwareVersionOffset);
    if (bytesReturned >= wire::kLegacyInfoAuxValueOffset + 4)
        decoded.AuxValue = wire::GetU32(reply + wire::kLegacyInfoAuxValueOffset);
    static_assert(sizeof decoded.InfoText == wire::kLegacyInfoTextSize, "text field size");
    if (bytesReturned > wire::kLegacyInfoTextOffset) {
        const std::size_t textBytes = std::min<std::size_t>(
            bytesReturned - wire::kLegacyInfoTextOffset, sizeof decoded.InfoText);
        std::memcpy(decoded.InfoText, reply + wire::kLegacyInfoTextOffset, textBytes);
    }
    decoded.InfoText[sizeof decoded.InfoText - 1] = '\0';
    *info = decoded;
    return 0;
}

int CDuvantDevice::GetAvStreamDeviceInfo(DeviceInfo* info) {
    std::vector<std::uint8_t> request;
    if (!ObtainRequestBuffer(&request, [] { return wire::BuildDeviceInfoRequest(); })) return -1;
    std::uint8_t reply[wire::kAvInfoReplySize] = {};
    std::uint32_t bytesReturned = 0;
    if (!Exchange(wire::kIoctlKsProperty, request.data(),
                  static_cast<std::uint32_t>(request.size()), reply, sizeof reply,
                  wire::kAvInfoStatusNeeded, &bytesReturned)) {
        return -1;
    }
    // A device that declines the query says so in the status word alone; that
    // is an answer, not a short reply, and is not logged.
    if (wire::GetU32(reply + wire::kAvInfoStatusOffset) != 0) return -1;
    if (bytesReturned < wire::kAvInfoReplyNeeded) {
        LogShortReply(wire::kIoctlKsProperty, bytesReturned, wire::kAvInfoReplyNeeded);
        return -1;
    }

    log_.LogMessage("Has Valid AVStream Handle\n");
    DeviceInfo decoded;  // AuxValue 0 and an empty text on this transport
    decoded.ProductId = wire::GetU16(reply + wire::kAvInfoProductIdOffset);
    decoded.FirmwareVersion = wire::GetU32(reply + wire::kAvInfoFirmwareVersionOffset);
    *info = decoded;
    return 0;
}

}  // namespace tavrin
