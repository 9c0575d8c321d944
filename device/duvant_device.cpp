// Opening the device over either transport, counting it, closing it, and
// each command handed to the transport the device was opened on.
#include "device/duvant_device.h"

namespace tavrin {

CDuvantDevice::CDuvantDevice(const DeviceSide& device, DiagnosticLog& log)
    : device_(device),
      log_(log),
      requests_(device.io, log),
      legacy_(device, requests_, log),
      avStream_(device, requests_, log) {}

CDuvantDevice::~CDuvantDevice() {
    Close();
}

int CDuvantDevice::Open(bool silent) {
    requests_.SetSilent(silent);
    const OsHandle legacy = legacy_.Open();
    if (legacy != kInvalidHandle) {
        AdoptHandle(legacy, Transport::Legacy);
        return 0;
    }
    return InitForAVStream() ? 1 : 0;
}

bool CDuvantDevice::InitForAVStream() {
    log_.LogMessage("CDuvantDevice::InitForAVStream\n");
    return avStream_.Discover(
        [this](OsHandle filter) { AdoptHandle(filter, Transport::AVStream); });
}

int CDuvantDevice::GetDeviceCount(std::uint32_t* count) {
    log_.LogMessage("CDuvantDevice::GetDeviceCount\n");
    // On the legacy driver a second handle of our own, and the object's
    // handle stays as it is; on the filters the discovery again.
    const bool found = Transport_ == Transport::Legacy ? legacy_.Present() : InitForAVStream();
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

CommandResult CDuvantDevice::GetDeviceInfo(DeviceInfo* info) {
    if (info == nullptr) return {};
    return Transport_ == Transport::Legacy ? legacy_.GetDeviceInfo(Handle_, info)
                                           : avStream_.GetDeviceInfo(Handle_, info);
}

CommandResult CDuvantDevice::StartFWUpgrading(std::uint32_t codeSize, std::int32_t upgradeType,
                                              std::uint32_t* preferredChunkSize) {
    log_.LogMessage("StartFWUpgrading - codeSize[%d]\n", static_cast<int>(codeSize));
    return Transport_ == Transport::Legacy
               ? legacy_.StartFWUpgrading(Handle_, codeSize, preferredChunkSize)
               : avStream_.StartFWUpgrading(Handle_, codeSize, upgradeType, preferredChunkSize);
}

CommandResult CDuvantDevice::WriteFWData(std::uint32_t length, std::int32_t upgradeType,
                                         const std::uint8_t* data) {
    return Transport_ == Transport::Legacy
               ? legacy_.WriteFWData(Handle_, length, data)
               : avStream_.WriteFWData(Handle_, length, upgradeType, data);
}

CommandResult CDuvantDevice::CompleteFWUpgrading(std::int32_t upgradeType) {
    return Transport_ == Transport::Legacy ? legacy_.CompleteFWUpgrading(Handle_)
                                           : avStream_.CompleteFWUpgrading(Handle_, upgradeType);
}

CommandResult CDuvantDevice::AbortFWUpgrading() {
    return legacy_.AbortFWUpgrading(Handle_);
}

}  // namespace tavrin
