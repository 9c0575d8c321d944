// Opening the device over either transport, counting it, closing it, and the
// one request path every command goes through.
#include <memory>
#include <string>
#include <vector>

#include "device/duvant_device.h"
#include "device/request_buffer.h"
#include "device/wire_format.h"

namespace tavrin {

CDuvantDevice::CDuvantDevice(const DeviceSide& device, Notices& notices, DiagnosticLog& log)
    : device_(device), notices_(notices), log_(log) {}

CDuvantDevice::~CDuvantDevice() {
    Close();
}

int CDuvantDevice::Open(bool silent) {
    Silent_ = silent;
    const OsHandle legacy = device_.io.Open(wire::kLegacyDeviceName);
    if (legacy != kInvalidHandle) {
        AdoptHandle(legacy, Transport::Legacy);
        return 0;
    }
    return InitForAVStream() ? 1 : 0;
}

bool CDuvantDevice::InitForAVStream() {
    DiagnosticLog& log = log_;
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
            AdoptHandle(filter, Transport::AVStream);
            return true;
        }
        // Some other maker's render filter.
        device_.io.Close(filter);
    }
}

bool CDuvantDevice::FilterAnswersQuery(OsHandle filter) {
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

int CDuvantDevice::GetDeviceCount(std::uint32_t* count) {
    log_.LogMessage("CDuvantDevice::GetDeviceCount\n");
    bool found = false;
    if (Transport_ == Transport::Legacy) {
        // A second handle of our own; the object's handle stays as it is.
        const OsHandle trial = device_.io.Open(wire::kLegacyDeviceName);
        if (trial != kInvalidHandle) {
            device_.io.Close(trial);
            found = true;
        }
    } else {
        found = InitForAVStream();
    }
    if (count != nullptr) *count = found ? 1 : 0;
    return found ? 0 : -1;
}

void CDuvantDevice::Close() {
    if (Handle_ == kInvalidHandle) return;
    device_.io.Close(Handle_);
    Handle_ = kInvalidHandle;
}

void CDuvantDevice::AdoptHandle(OsHandle handle, Transport transport) {
    // A rerun of the discovery on an open object (GetDeviceCount) would
    // otherwise leak the handle it replaces.
    Close();
    Handle_ = handle;
    Transport_ = transport;
}

bool CDuvantDevice::Exchange(std::uint32_t code, const void* input, std::uint32_t inputSize,
                             void* output, std::uint32_t outputSize, std::uint32_t replyNeeded,
                             std::uint32_t* bytesReturned) {
    const IoResult result = device_.io.Control(Handle_, code, input, inputSize, output, outputSize);
    if (bytesReturned != nullptr) *bytesReturned = result.ok ? result.bytesReturned : 0;
    if (!result.ok) {
        ShowRequestError(result.error);
        return false;
    }
    if (result.bytesReturned < replyNeeded) {
        LogShortReply(code, result.bytesReturned, replyNeeded);
        return false;
    }
    return true;
}

void CDuvantDevice::LogShortReply(std::uint32_t code, std::uint32_t bytesReturned,
                                  std::uint32_t needed) {
    log_.LogMessage("DeviceIoControl 0x%x: reply of %u bytes, %u needed\n", code, bytesReturned,
                    needed);
}

void CDuvantDevice::ShowRequestError(std::uint32_t error) {
    if (Silent_) return;
    const std::string caption = "Error";
    notices_.ShowNotice(NoticeKind::Information, device_.io.ErrorText(error), &caption);
}

}  // namespace tavrin
