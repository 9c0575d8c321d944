/*
 * Assembles the request bytes for both transports. The AVStream builders start from a property
 * header and add their fields behind it, whereas the legacy ones write bare fields without a
 * header. Buffers start zero-filled, so bytes that no field covers go out as zeros.
 */
#include "device/wire_format.h"

#include <cstring>

namespace tavrin {
namespace wire {

void PutGuid(std::uint8_t* at, const Guid& guid) {
    PutU32(at + 0, guid.data1);
    PutU16(at + 4, guid.data2);
    PutU16(at + 6, guid.data3);
    // These are single bytes with no byte order to convert, so they are copied as they stand.
    for (std::size_t i = 0; i < sizeof guid.data4; ++i) at[8 + i] = guid.data4[i];
}

void PutPropertyHeader(std::uint8_t* at, const Guid& set, std::uint32_t id, std::uint32_t flags) {
    PutGuid(at + kPropertySetOffset, set);
    PutU32(at + kPropertyIdOffset, id);
    PutU32(at + kPropertyFlagsOffset, flags);
}

std::vector<std::uint8_t> BuildDeviceInfoRequest() {
    std::vector<std::uint8_t> request(kPropertyHeaderSize, 0);
    PutPropertyHeader(request.data(), kKvPropSetIdDeviceInfo, kKvPropertyDeviceInfo,
                      kKsPropertyTypeGet);
    return request;
}

std::vector<std::uint8_t> BuildLegacyInfoRecord() {
    // Zeroing the whole record also clears the area where the reply fields will land, such as the
    // product ID at offset 28.
    std::vector<std::uint8_t> record(kLegacyInfoRecordSize, 0);
    PutU32(&record[kLegacyInfoSizeOffset], static_cast<std::uint32_t>(kLegacyInfoRecordSize));
    PutU32(&record[kLegacyInfoReservedOffset], 0);
    PutU32(&record[kLegacyInfoPayloadOffset], kLegacyInfoPayloadSize);
    PutU32(&record[kLegacyInfoReserved2Offset], 0);
    return record;
}

std::vector<std::uint8_t> BuildStartRequest(const Guid& set, std::uint32_t codeSize) {
    std::vector<std::uint8_t> request(kStartRequestSize, 0);
    PutPropertyHeader(request.data(), set, kKvPropertyFwUpgradeStart, kKsPropertyTypeSet);
    PutU32(&request[kStartCodeSizeOffset], codeSize);
    return request;
}

std::vector<std::uint8_t> BuildLegacyStartRequest(std::uint32_t codeSize) {
    std::vector<std::uint8_t> request(kLegacyStartRequestSize, 0);
    PutU32(request.data(), codeSize);
    return request;
}

std::vector<std::uint8_t> BuildCompleteRequest(const Guid& set) {
    std::vector<std::uint8_t> request(kCompleteRequestSize, 0);
    PutPropertyHeader(request.data(), set, kKvPropertyFwUpgradeStop, kKsPropertyTypeSet);
    return request;
}

std::uint64_t DataRequestSize(std::uint32_t length) {
    // The cast makes the sum 64 bits wide even where size_t is 32: length 0xFFFFFFFF gives
    // 4294967323 instead of wrapping to 27. At the low end, length 2 gives 30 and is raised to 32.
    const std::uint64_t size = kDataPayloadOffset + static_cast<std::uint64_t>(length);
    return size < kDataRequestMinSize ? kDataRequestMinSize : size;
}

void PutDataRequest(std::uint8_t* request, const Guid& set, std::uint32_t length,
                    const std::uint8_t* data) {
    PutPropertyHeader(request, set, kKvPropertyFwUpgradeData, kKsPropertyTypeSet);
    PutU32(request + kDataLengthOffset, length);
    // The check lets an empty chunk come with a null `data`, which memcpy does not allow even for
    // zero bytes. For chunks under 4 bytes the tail up to byte 32 is not written here and keeps
    // the caller's zeros.
    if (length != 0) std::memcpy(request + kDataPayloadOffset, data, length);
}

const Guid* FwUpgradeSet(std::int32_t upgradeType) {
    switch (upgradeType) {
        case 0:
            // The pointer refers to a namespace constant, so it stays valid for the whole run and
            // must not be freed.
            return &kKvPropSetIdFwUpgradeType0;
        case 1:
            return &kKvPropSetIdFwUpgradeType1;
        default:
            return nullptr;
    }
}

}  // namespace wire
}  // namespace tavrin
