// Opening the device on the first transport that finds it, counting it,
// closing it, and each command handed to the transport it was opened on.
#include "device/duvant_device.h"

#include "device/driver_probe.h"

namespace tavrin {

// Members initialize in the order the class declares them, which matters here: transports_ takes
// requests_, and transport_ points into transports_. Starting on First() gives a command issued
// before Open a transport to go to, with Handle_ still kInvalidHandle.
CDuvantDevice::CDuvantDevice(const DeviceSide& device, DiagnosticLog& log)
    : device_(device),
      log_(log),
      requests_(device.io, log),
      transports_(device, requests_, log),
      transport_(&transports_.First()) {}

CDuvantDevice::~CDuvantDevice() {
    Close();
}

int CDuvantDevice::Open() {
    // A handle from an earlier Open is not closed up front; it goes when AdoptHandle takes a new
    // one.
    for (DeviceTransport* transport : transports_.InOrder()) {
        if (OpenOn(*transport)) return static_cast<int>(transport->Kind());
    }
    return 0;
}

bool CDuvantDevice::InitForAVStream() {
    return OpenOn(transports_.AvStream());
}

bool CDuvantDevice::OpenOn(DeviceTransport& transport) {
    return transport.Open(AdopterFor(transport));
}

int CDuvantDevice::GetDeviceCount(std::uint32_t* count) {
    log_.LogMessage("CDuvantDevice::GetDeviceCount\n");
    // Present gets an adopter, so counting can replace Handle_; a value read from Handle() earlier
    // may be closed by then.
    const bool found = transport_->Present(AdopterFor(*transport_));
    if (count != nullptr) *count = found ? 1 : 0;
    return found ? 0 : -1;
}

void CDuvantDevice::Close() {
    // Makes a repeated Close do nothing, such as the destructor's after an explicit one.
    if (Handle_ == kInvalidHandle) return;
    device_.io.Close(Handle_);
    Handle_ = kInvalidHandle;
}

HandleAdopter CDuvantDevice::AdopterFor(DeviceTransport& transport) {
    // The callback holds `this` and a reference to the transport, so it must not outlive this
    // object.
    return [this, &transport](OsHandle handle) { AdoptHandle(handle, transport); };
}

void CDuvantDevice::AdoptHandle(OsHandle handle, DeviceTransport& transport) {
    // A rerun of the discovery on an open object (GetDeviceCount) would
    // otherwise leak the handle it replaces.
    Close();
    // Assigned only after Close, which would otherwise close the new handle. transport_ changes
    // along with it, so commands send the handle to the transport that opened it.
    Handle_ = handle;
    transport_ = &transport;
}

CommandResult CDuvantDevice::GetDeviceInfo(DeviceInfo* info) {
    // The default result has value -1 and refused false, so a null `info` fails without a notice.
    if (info == nullptr) return {};
    return transport_->GetDeviceInfo(Handle_, info);
}

CommandResult CDuvantDevice::StartFWUpgrading(std::uint32_t codeSize, std::int32_t upgradeType,
                                              std::uint32_t* preferredChunkSize) {
    log_.LogMessage("StartFWUpgrading - codeSize[%d]\n", static_cast<int>(codeSize));
    return transport_->StartFWUpgrading(Handle_, codeSize, upgradeType, preferredChunkSize);
}

CommandResult CDuvantDevice::WriteFWData(std::uint32_t length, std::int32_t upgradeType,
                                         const std::uint8_t* data) {
    return transport_->WriteFWData(Handle_, length, upgradeType, data);
}

CommandResult CDuvantDevice::CompleteFWUpgrading(std::int32_t upgradeType) {
    return transport_->CompleteFWUpgrading(Handle_, upgradeType);
}

CommandResult CDuvantDevice::AbortFWUpgrading() {
    return transport_->AbortFWUpgrading(Handle_);
}

int CDuvantDevice::IsDriverLoaded(const char* hardwareIdText, const char* interfaceTag) {
    return ProbeDriverLoaded(device_.devices, log_, hardwareIdText, interfaceTag);
}

}  // namespace tavrin
