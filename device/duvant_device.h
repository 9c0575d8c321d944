// CDuvantDevice: the program's one connection to the Tavrin, over the legacy
// driver ("\\.\oxusb") or the kernel-streaming audio driver's render filter.
#pragma once

#include <cstdint>

#include "device/device_info.h"
#include "log/diagnostic_log.h"
#include "platform/platform.h"

namespace tavrin {

enum class Transport : int { Legacy = 0, AVStream = 1 };

class CDuvantDevice {
public:
    // The parts of the platform the device uses.
    struct Services {
        KernelIo& io;
        DeviceDatabase& devices;
        Desktop& desktop;
        Clock& clock;
        DiagnosticLog& log;
    };

    explicit CDuvantDevice(const Services& services);
    ~CDuvantDevice();  // closes Handle
    CDuvantDevice(const CDuvantDevice&) = delete;
    CDuvantDevice& operator=(const CDuvantDevice&) = delete;

    // Connection.
    int Open(bool silent);
    bool InitForAVStream();
    int GetDeviceCount(std::uint32_t* count);
    void Close();
    bool SendRequest(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                     std::uint32_t outputSize);

    // Information query.
    int GetDeviceInfo(DeviceInfo* info);

    // Firmware upgrade commands.
    int StartFWUpgrading(std::uint32_t codeSize, std::int32_t upgradeType,
                         std::uint32_t* preferredChunkSize);
    int WriteFWData(std::uint32_t length, std::int32_t upgradeType, const std::uint8_t* data);
    int CompleteFWUpgrading(std::int32_t upgradeType);
    int AbortFWUpgrading();

    // Driver status probe: 1 when the driver of a device whose hardware ID
    // holds both texts is loaded. Uses none of the object's state.
    int IsDriverLoaded(const char* hardwareIdText, const char* interfaceTag);

    bool Silent() const { return Silent_; }
    OsHandle Handle() const { return Handle_; }
    Transport GetTransport() const { return Transport_; }

private:
    Services services_;
    bool Silent_ = false;
    OsHandle Handle_ = kInvalidHandle;
    Transport Transport_ = Transport::Legacy;
};

}  // namespace tavrin
