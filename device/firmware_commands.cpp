// The firmware-upgrade command set: start, data, completion and abort.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "device/duvant_device.h"
#include "device/request_buffer.h"
#include "device/wire_format.h"

namespace tavrin {

namespace {

constexpr std::uint32_t kStartAttempts = 6;
constexpr std::uint32_t kNotReadyWaitMs = 1000;
constexpr std::uint32_t kDataStatusPreset = 0xFFFFFFFFu;  // -1 until the device answers
constexpr std::uint32_t kCompleteStatusPreset = 1;        // 1 until the device answers
// Until the device answers, the start reads as not ready (all bits set) with
// no preferred chunk size.
constexpr std::uint32_t kStartStatusPreset = 0xFFFFFFFFu;
constexpr std::uint32_t kStartPreferredPreset = 0;
constexpr std::size_t kStackRequestSize = 1024;  // data requests up to 996-byte chunks

// Reply bytes a request must report before its words are read. The AVStream
// SET requests (start, data, stop) are METHOD_NEITHER: the driver writes the
// words straight into our reply area and may well complete the SET with no
// byte count at all, so their words are read as the driver left them, and the
// presets above make a reply it never wrote read as a failure. A legacy
// request is METHOD_BUFFERED: the system copies back only the bytes the
// driver reported, so a short count there means the words never arrived.
std::uint32_t ReplyNeeded(Transport transport, std::uint32_t words) {
    return transport == Transport::AVStream ? 0 : words;
}

}  // namespace

int CDuvantDevice::StartFWUpgrading(std::uint32_t codeSize, std::int32_t upgradeType,
                                    std::uint32_t* preferredChunkSize) {
    DiagnosticLog& log = log_;
    log.LogMessage("StartFWUpgrading - codeSize[%d]\n", static_cast<int>(codeSize));

    const bool avStream = Transport_ == Transport::AVStream;
    std::vector<std::uint8_t> request;
    std::uint32_t code = wire::kIoctlKvFwUpgradeStart;
    const Guid* set = nullptr;
    if (avStream) {
        set = wire::FwUpgradeSet(upgradeType);
        if (set == nullptr) return -1;
        code = wire::kIoctlKsProperty;
    }
    if (!ObtainRequestBuffer(&request, [&] {
            return avStream ? wire::BuildStartRequest(*set, codeSize)
                            : wire::BuildLegacyStartRequest(codeSize);
        })) {
        return -1;
    }

    std::uint32_t status = 0;
    for (std::uint32_t attempt = 1; attempt <= kStartAttempts; ++attempt) {
        // Preset afresh each time: an unwritten answer must not pass for the last one.
        std::uint8_t reply[wire::kStartReplySize];
        wire::PutU32(reply + wire::kStartStatusOffset, kStartStatusPreset);
        wire::PutU32(reply + wire::kStartPreferredChunkOffset, kStartPreferredPreset);
        if (!Exchange(code, request.data(), static_cast<std::uint32_t>(request.size()), reply,
                      sizeof reply, ReplyNeeded(Transport_, wire::kStartReplySize))) {
            if (avStream) log.LogMessage("KVPROPERTY_FWUpgrade_Start failed\n");
            return -1;
        }
        status = wire::GetU32(reply + wire::kStartStatusOffset);
        const std::uint32_t preferred = wire::GetU32(reply + wire::kStartPreferredChunkOffset);
        if (avStream) {
            log.LogMessage("KVPROPERTY_FWUpgrade_Start status[0] = [%d] status[1]=[%d]\n",
                           static_cast<int>(status), static_cast<int>(preferred));
        }
        if (preferredChunkSize != nullptr) *preferredChunkSize = preferred;
        if (wire::IsStartReadyStatus(status)) return static_cast<int>(status);

        // Not ready, e.g. an alert sound still playing. The sixth wait is
        // followed by no further request.
        device_.clock.Sleep(kNotReadyWaitMs);
        log.LogMessage("Wait for any alert sound stop - %u sec\n", attempt);
    }
    return static_cast<int>(status);
}

int CDuvantDevice::WriteFWData(std::uint32_t length, std::int32_t upgradeType,
                               const std::uint8_t* data) {
    return Transport_ == Transport::Legacy ? WriteLegacyFWData(length, data)
                                           : WriteAvStreamFWData(length, upgradeType, data);
}

int CDuvantDevice::WriteLegacyFWData(std::uint32_t length, const std::uint8_t* data) {
    // The chunk goes out straight from the caller's buffer.
    std::uint8_t reply[wire::kStatusReplySize];
    wire::PutU32(reply, kDataStatusPreset);
    if (!Exchange(wire::kIoctlKvFwUpgradeData, data, length, reply, sizeof reply,
                  wire::kStatusReplySize)) {
        return -1;
    }
    return static_cast<int>(wire::GetU32(reply));
}

int CDuvantDevice::WriteAvStreamFWData(std::uint32_t length, std::int32_t upgradeType,
                                       const std::uint8_t* data) {
    DiagnosticLog& log = log_;
    log.LogMessage("WriteFWData- %d size\n", static_cast<int>(length));

    std::int32_t status = -1;
    const Guid* set = wire::FwUpgradeSet(upgradeType);
    const std::uint64_t requestSize = wire::DataRequestSize(length);
    // A length whose request would not fit a 32-bit size, or a chunk that is
    // not there, is treated like a buffer that could not be obtained.
    const bool requestFits = requestSize <= 0xFFFFFFFFu && (length == 0 || data != nullptr);
    if (set != nullptr && requestFits) {
        // Every chunk size the program picks fits the stack buffer; a larger
        // request gets a block of its own.
        std::uint8_t onStack[kStackRequestSize];
        std::unique_ptr<std::uint8_t[]> onHeap;
        std::uint8_t* request = onStack;
        if (requestSize <= sizeof onStack) {
            std::memset(onStack, 0, static_cast<std::size_t>(requestSize));
        } else {
            onHeap.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(requestSize)]());
            request = onHeap.get();
        }
        if (request != nullptr) {
            wire::PutDataRequest(request, *set, length, data);
            std::uint8_t reply[wire::kStatusReplySize];
            wire::PutU32(reply, kDataStatusPreset);
            if (Exchange(wire::kIoctlKsProperty, request, static_cast<std::uint32_t>(requestSize),
                         reply, sizeof reply, ReplyNeeded(Transport_, wire::kStatusReplySize))) {
                status = static_cast<std::int32_t>(wire::GetU32(reply));
            }
        }
    }
    log.LogMessage("WriteFWData- %d size status[%d]\n", static_cast<int>(length),
                   static_cast<int>(status));
    return status;
}

int CDuvantDevice::CompleteFWUpgrading(std::int32_t upgradeType) {
    if (Transport_ == Transport::Legacy) {
        std::uint8_t reply[wire::kStatusReplySize] = {};  // not read
        return Exchange(wire::kIoctlKvFwUpgradeStop, nullptr, 0, reply, sizeof reply, 0) ? 0 : -1;
    }

    DiagnosticLog& log = log_;
    const Guid* set = wire::FwUpgradeSet(upgradeType);
    if (set == nullptr) {
        log.LogMessage("Type [%d] CompleteFWUpgrading not supported\n", upgradeType);
        return -1;
    }
    std::vector<std::uint8_t> request;
    std::uint8_t reply[wire::kStatusReplySize];
    wire::PutU32(reply, kCompleteStatusPreset);
    if (ObtainRequestBuffer(&request, [set] { return wire::BuildCompleteRequest(*set); }) &&
        Exchange(wire::kIoctlKsProperty, request.data(), static_cast<std::uint32_t>(request.size()),
                 reply, sizeof reply, ReplyNeeded(Transport_, wire::kStatusReplySize))) {
        // The status is the device's own business and only logged; the
        // completion stands.
        log.LogMessage("KVPROPERTY_FWUpgrade_Stop OK status = [%d]\n",
                       static_cast<int>(wire::GetU32(reply)));
        return 0;
    }
    log.LogMessage("KVPROPERTY_FWUpgrade_Stop FAILED status = [%d]\n",
                   static_cast<int>(wire::GetU32(reply)));
    return -1;
}

int CDuvantDevice::AbortFWUpgrading() {
    // The legacy code on whichever transport is open: the abort has no
    // property form.
    std::uint8_t reply[wire::kStatusReplySize] = {};  // not read
    return Exchange(wire::kIoctlKvFwUpgradeAbort, nullptr, 0, reply, sizeof reply, 0) ? 0 : -1;
}

}  // namespace tavrin
