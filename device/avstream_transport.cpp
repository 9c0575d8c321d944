#include "device/avstream_transport.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "device/request_buffer.h"
#include "device/start_retry.h"
#include "device/wire_format.h"

namespace tavrin {

namespace {

constexpr std::uint32_t kCompleteStatusPreset = 1;  // 1 until the device answers
constexpr std::size_t kStackRequestSize = 1024;     // data requests up to 996-byte chunks

// Reply bytes a SET request (start, data, stop) must report before its words
// are read: none. They are METHOD_NEITHER: the driver writes the words
// straight into our reply area and may well complete the SET with no byte
// count at all, so their words are read as the driver left them, and the
// presets make a reply it never wrote read as a failure.
constexpr std::uint32_t kSetReplyNeeded = 0;

}  // namespace

bool AvStreamTransport::Open(const HandleAdopter& adopt) {
    DiagnosticLog& log = log_;
    // The discovery's first line keeps the name log readers know it by.
    log.LogMessage("CDuvantDevice::InitForAVStream\n");
    std::unique_ptr<InterfaceSet> set = device_.devices.OpenInterfaces(wire::kKsCategoryRender);
    if (!set) {
        log.LogMessage("GetDeviceInterfaceDetail: SetupDiGetClassDevs: \n");
        return false;
    }

    // The set is destroyed, and each index's detail buffer released, by the
    // back end when `set` goes out of scope or moves on to the next index.
    for (std::uint32_t index = 0;; ++index) {
        std::string path;
        switch (set->GetDevicePath(index, &path)) {
            case InterfaceStep::Ok:
                break;
            case InterfaceStep::EnumFailed:
            // One text for both: either way the list yields no path at this
            // index, and log readers look for this line.
            case InterfaceStep::DetailFailed:
                log.LogMessage("GetDeviceInterfaceDetail: SetupDiEnumDeviceInterfaces: \n");
                return false;
            case InterfaceStep::SizeFailed:
                log.LogMessage("GetDeviceInterfaceDetail: SetupDiGetDeviceInterfaceDetail: \n");
                return false;
            case InterfaceStep::AllocFailed:
                log.LogMessage("GetDeviceInterfaceDetail: LocalAlloc: \n");
                return false;
        }

        const OsHandle filter = device_.io.Open(path);
        if (filter == kInvalidHandle) continue;

        log.LogMessage("Has KSProperty Handle\n");
        if (FilterAnswersQuery(filter)) {
            log.LogMessage("Has Valid AVStream Handle\n");
            adopt(filter);
            return true;
        }
        // Some other maker's render filter.
        device_.io.Close(filter);
    }
}

bool AvStreamTransport::FilterAnswersQuery(OsHandle filter) {
    std::vector<std::uint8_t> request;
    if (!ObtainRequestBuffer(&request, [] { return wire::BuildDeviceInfoRequest(); })) return false;
    std::uint8_t reply[wire::kAvInfoReplySize] = {};
    const IoResult result =
        device_.io.Control(filter, wire::kIoctlKsProperty, request.data(),
                           static_cast<std::uint32_t>(request.size()), reply, sizeof reply);
    // The reply area starts zeroed, so an answer without a status word would
    // read as "valid": demand the word itself.
    return result.ok && result.bytesReturned >= wire::kAvInfoStatusNeeded &&
           wire::GetU32(reply + wire::kAvInfoStatusOffset) == 0;
}

CommandResult AvStreamTransport::GetDeviceInfo(OsHandle handle, DeviceInfo* info) {
    std::vector<std::uint8_t> request;
    if (!ObtainRequestBuffer(&request, [] { return wire::BuildDeviceInfoRequest(); })) return {};
    std::uint8_t reply[wire::kAvInfoReplySize] = {};
    const Exchanged sent = requests_.Exchange(handle, wire::kIoctlKsProperty, request.data(),
                                              static_cast<std::uint32_t>(request.size()), reply,
                                              sizeof reply, wire::kAvInfoStatusNeeded);
    if (!sent.answered) return sent.failure;
    // A device that declines the query says so in the status word alone; that
    // is an answer, not a short reply, and is not logged.
    if (wire::GetU32(reply + wire::kAvInfoStatusOffset) != 0) return {};
    if (sent.bytesReturned < wire::kAvInfoReplyNeeded) {
        requests_.LogShortReply(wire::kIoctlKsProperty, sent.bytesReturned,
                                wire::kAvInfoReplyNeeded);
        return {};
    }

    log_.LogMessage("Has Valid AVStream Handle\n");
    DeviceInfo decoded;  // AuxValue 0 and an empty text on this transport
    decoded.ProductId = wire::GetU16(reply + wire::kAvInfoProductIdOffset);
    decoded.FirmwareVersion = wire::GetU32(reply + wire::kAvInfoFirmwareVersionOffset);
    *info = decoded;
    return CommandResult::Of(0);
}

CommandResult AvStreamTransport::StartFWUpgrading(OsHandle handle, std::uint32_t codeSize,
                                                  std::int32_t upgradeType,
                                                  std::uint32_t* preferredChunkSize) {
    const Guid* set = wire::FwUpgradeSet(upgradeType);
    if (set == nullptr) return {};
    std::vector<std::uint8_t> request;
    if (!ObtainRequestBuffer(&request,
                             [set, codeSize] { return wire::BuildStartRequest(*set, codeSize); })) {
        return {};
    }
    DiagnosticLog& log = log_;
    const StartAttempt attempt = [&](StartAnswer* answer) {
        std::uint8_t reply[wire::kStartReplySize];
        PresetStartReply(reply);
        const Exchanged sent = requests_.Exchange(handle, wire::kIoctlKsProperty, request.data(),
                                                  static_cast<std::uint32_t>(request.size()), reply,
                                                  sizeof reply, kSetReplyNeeded);
        if (!sent.answered) {
            log.LogMessage("KVPROPERTY_FWUpgrade_Start failed\n");
            return sent;
        }
        *answer = ReadStartReply(reply);
        log.LogMessage("KVPROPERTY_FWUpgrade_Start status[0] = [%d] status[1]=[%d]\n",
                       static_cast<int>(answer->status),
                       static_cast<int>(answer->preferredChunkSize));
        return sent;
    };
    return RepeatStart(device_.clock, log, attempt, preferredChunkSize);
}

CommandResult AvStreamTransport::WriteFWData(OsHandle handle, std::uint32_t length,
                                             std::int32_t upgradeType, const std::uint8_t* data) {
    DiagnosticLog& log = log_;
    log.LogMessage("WriteFWData- %d size\n", static_cast<int>(length));

    CommandResult result;  // -1 unless the device answers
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
            wire::PutU32(reply, wire::kDataStatusPreset);
            const Exchanged sent = requests_.Exchange(handle, wire::kIoctlKsProperty, request,
                                                      static_cast<std::uint32_t>(requestSize),
                                                      reply, sizeof reply, kSetReplyNeeded);
            result = sent.answered ? CommandResult::Of(static_cast<int>(wire::GetU32(reply)))
                                   : sent.failure;
        }
    }
    log.LogMessage("WriteFWData- %d size status[%d]\n", static_cast<int>(length), result.value);
    return result;
}

CommandResult AvStreamTransport::CompleteFWUpgrading(OsHandle handle, std::int32_t upgradeType) {
    DiagnosticLog& log = log_;
    const Guid* set = wire::FwUpgradeSet(upgradeType);
    if (set == nullptr) {
        log.LogMessage("Type [%d] CompleteFWUpgrading not supported\n", upgradeType);
        return {};
    }
    std::vector<std::uint8_t> request;
    std::uint8_t reply[wire::kStatusReplySize];
    wire::PutU32(reply, kCompleteStatusPreset);
    CommandResult result;
    if (ObtainRequestBuffer(&request, [set] { return wire::BuildCompleteRequest(*set); })) {
        const Exchanged sent = requests_.Exchange(handle, wire::kIoctlKsProperty, request.data(),
                                                  static_cast<std::uint32_t>(request.size()), reply,
                                                  sizeof reply, kSetReplyNeeded);
        if (sent.answered) {
            // The status is the device's own business and only logged; the
            // completion stands.
            log.LogMessage("KVPROPERTY_FWUpgrade_Stop OK status = [%d]\n",
                           static_cast<int>(wire::GetU32(reply)));
            return CommandResult::Of(0);
        }
        result = sent.failure;
    }
    log.LogMessage("KVPROPERTY_FWUpgrade_Stop FAILED status = [%d]\n",
                   static_cast<int>(wire::GetU32(reply)));
    return result;
}

}  // namespace tavrin
