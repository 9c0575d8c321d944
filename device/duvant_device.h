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
    // Requests go to `device`; a failed one is shown as a notice (unless
    // silent) and logged to `log`. All three must outlive the object.
    CDuvantDevice(const DeviceSide& device, Notices& notices, DiagnosticLog& log);
    ~CDuvantDevice();  // closes Handle
    CDuvantDevice(const CDuvantDevice&) = delete;
    CDuvantDevice& operator=(const CDuvantDevice&) = delete;

    // Connection.
    // Remembers `silent` and opens the device: the legacy driver when it
    // answers, else the first render filter that answers the information
    // query. Returns 1 when the AVStream discovery found a filter, 0 in every
    // other case (legacy opened, or nothing found): callers learn whether a
    // device is there from GetDeviceCount, not from this value.
    int Open(bool silent);
    bool InitForAVStream();
    int GetDeviceCount(std::uint32_t* count);
    void Close();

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
    // The one request path: `code` on Handle with the caller's areas, handed
    // to KernelIo::Control as they are (see the rules there; the reply area
    // is not cleared, so a preset or a shared input record stays what the
    // caller put there). True when the platform reports success and the reply
    // holds at least `replyNeeded` bytes: a shorter reply stops short of the
    // last word the caller reads, so a stale or partial reply is never taken
    // for a product, version or status. The AVStream SET requests pass 0 and
    // rely on their presets instead (firmware_commands.cpp says why).
    // A failure reported by the platform shows its error text unless Silent;
    // a short reply is logged instead (there is no error code to show).
    // `bytesReturned`, when given, receives the reply's length (0 on failure).
    bool Exchange(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                  std::uint32_t outputSize, std::uint32_t replyNeeded,
                  std::uint32_t* bytesReturned = nullptr);
    void LogShortReply(std::uint32_t code, std::uint32_t bytesReturned, std::uint32_t needed);
    void ShowRequestError(std::uint32_t error);

    // Makes `handle` the object's handle, closing one it already holds.
    void AdoptHandle(OsHandle handle, Transport transport);

    // The discovery's filter query: sent directly, so a foreign filter causes no box.
    bool FilterAnswersQuery(OsHandle filter);

    int GetLegacyDeviceInfo(DeviceInfo* info);
    int GetAvStreamDeviceInfo(DeviceInfo* info);
    int WriteLegacyFWData(std::uint32_t length, const std::uint8_t* data);
    int WriteAvStreamFWData(std::uint32_t length, std::int32_t upgradeType,
                            const std::uint8_t* data);

    const DeviceSide device_;
    Notices& notices_;
    DiagnosticLog& log_;
    bool Silent_ = false;
    OsHandle Handle_ = kInvalidHandle;
    Transport Transport_ = Transport::Legacy;
};

}  // namespace tavrin
