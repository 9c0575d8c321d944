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
    // One request on Handle. True when the platform reports success; on a
    // failure the platform's error text is shown unless Silent. The reply
    // area is passed through untouched: callers whose input and reply share
    // one record rely on that.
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
    // SendRequest that also passes back the count of reply bytes.
    bool Transact(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                  std::uint32_t outputSize, std::uint32_t* bytesReturned);
    // A request the platform reports as done but whose reply stops short of
    // the last word the caller reads counts as failed, so a stale or partial
    // reply is never taken for a product, version or status. It is logged;
    // no error box, as there is no error code to show.
    bool ReplyCovers(std::uint32_t code, std::uint32_t bytesReturned, std::uint32_t needed);
    // Transact followed by ReplyCovers.
    bool Exchange(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                  std::uint32_t outputSize, std::uint32_t replyNeeded);
    void ShowRequestError(std::uint32_t error);

    // Makes `handle` the object's handle, closing one it already holds.
    void AdoptHandle(OsHandle handle, Transport transport);

    // The discovery's probe: sent directly, so a foreign filter causes no box.
    bool FilterAnswersProbe(OsHandle filter);

    int GetLegacyDeviceInfo(DeviceInfo* info);
    int GetAvStreamDeviceInfo(DeviceInfo* info);
    int WriteLegacyFWData(std::uint32_t length, const std::uint8_t* data);
    int WriteAvStreamFWData(std::uint32_t length, std::int32_t upgradeType,
                            const std::uint8_t* data);

    Services services_;
    bool Silent_ = false;
    OsHandle Handle_ = kInvalidHandle;
    Transport Transport_ = Transport::Legacy;
};

}  // namespace tavrin
