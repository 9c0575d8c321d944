// Kernel I/O against the emulated drivers: "\\.\oxusb" with the legacy
// control codes, the Tavrin's render filters with property requests, and
// other makers' filters that turn the Tavrin's requests down.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/render_filters.h"
#include "emulator/scenario.h"
#include "emulator/tavrin_device.h"
#include "emulator/trace.h"
#include "platform/kernel_io.h"

namespace tavrin {

class EmulatedKernelIo : public KernelIo {
  public:
    // Every call locks `mutex`, which guards `device` and `trace` too.
    EmulatedKernelIo(const Scenario& scenario, TavrinDevice& device, Trace& trace,
                     std::mutex& mutex);

    OsHandle Open(const std::string& path) override;
    void Close(OsHandle handle) override;
    IoResult Control(OsHandle handle, std::uint32_t code, const void* input,
                     std::uint32_t inputSize, void* output, std::uint32_t outputSize) override;
    std::string ErrorText(std::uint32_t error) override;

    std::size_t OpenHandleCount() const;

  private:
    enum class Target { Legacy, TavrinFilter, OtherFilter };

    struct OpenFile {
        std::string path;
        Target target;
        std::uint32_t index;       // filter index within its kind
        std::uint32_t generation;  // the device's driver generation at the open
    };

    // What a request comes to: a reply of some bytes, or a failure.
    struct Outcome {
        bool ok = false;
        std::uint32_t error = 0;
        std::vector<std::uint8_t> reply;  // written into the caller's reply area
        std::uint32_t returned = 0;       // reported returned: the reply's length, or fewer
    };

    static Outcome Fail(std::uint32_t error);
    static Outcome Reply(std::vector<std::uint8_t> bytes);
    static Outcome StatusAnswer(const StatusReply& answer);
    // `outcome` as the filter completes a SET request under the scenario.
    Outcome SetAnswer(bool unwritten, Outcome outcome) const;

    Outcome Dispatch(const OpenFile& file, std::uint32_t code,
                     const std::vector<std::uint8_t>& input, std::uint32_t outputSize);
    Outcome Legacy(std::uint32_t code, const std::vector<std::uint8_t>& input,
                   std::uint32_t outputSize);
    Outcome TavrinProperty(const std::vector<std::uint8_t>& input, std::uint32_t outputSize);
    Outcome OtherFilter(std::uint32_t index, std::uint32_t code,
                        const std::vector<std::uint8_t>& input, std::uint32_t outputSize);

    Outcome LegacyInfo(const std::vector<std::uint8_t>& input, std::uint32_t outputSize);
    Outcome AvStreamInfo(std::uint32_t outputSize);
    Outcome StartRequest(std::uint32_t codeSize, std::uint32_t outputSize);
    Outcome DataRequest(const std::uint8_t* bytes, std::size_t size, std::uint32_t outputSize);
    Outcome CompleteRequest(std::uint32_t outputSize);
    Outcome AbortRequest(std::uint32_t outputSize);

    const std::vector<RenderFilter> filters_;
    const bool legacy_;
    const std::uint32_t latencyUs_;
    const std::optional<std::uint32_t> setReturned_;
    const SetRequests setUnwritten_;
    TavrinDevice& device_;
    Trace& trace_;
    std::mutex& mutex_;
    std::map<OsHandle, OpenFile> handles_;
    OsHandle nextHandle_ = 0x100;
};

}  // namespace tavrin
