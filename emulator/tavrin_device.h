// The Tavrin itself, behind either driver: its identity, its firmware, the
// upgrade session, the driver reload after an upgrade and the faults a
// scenario plants. Not thread-safe; the emulator serialises the calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/firmware_store.h"
#include "emulator/scenario.h"
#include "emulator/virtual_clock.h"

namespace tavrin {

enum class RequestKind { Info, Start, Data, Complete, Abort };
constexpr std::size_t kRequestKindCount = 5;

// What the device made of the last stop.
enum class Completion {
    None,        // no stop yet
    Applied,     // the image was whole and intact; its version is the firmware now
    NotStarted,  // no upgrade session was open
    Incomplete,  // fewer or more bytes than the announced code size
    Damaged,     // the right size, but CheckImage rejects it
};

enum class DriverState {
    Loaded,   // serving requests
    Away,     // reloading after a stop (or never coming back)
    Problem,  // back, but the device node has a problem; nothing can be opened
};

struct StartReply {
    bool ok = false;  // false: failed at the driver
    std::uint32_t status0 = 0;
    std::uint32_t status1 = 0;
};

struct StatusReply {
    bool ok = false;  // false: failed at the driver
    std::uint32_t status = 0;
};

class TavrinDevice {
  public:
    // `store` may be null (no state file); it must outlive the device.
    TavrinDevice(const Scenario& scenario, std::uint32_t firmware, ElapsedSource& elapsed,
                 FirmwareStore* store);

    // The driver's state now, by the elapsed time since the last stop.
    DriverState State();
    // Changes every time the driver goes away: handles opened before are dead.
    std::uint32_t Generation() const { return generation_; }

    std::uint16_t ProductId() const { return product_; }
    std::uint32_t FirmwareVersion() const { return firmware_; }
    std::uint32_t InfoStatus() const { return infoStatus_; }

    // The requests. Each counts as one of its kind, whatever its outcome.
    bool Info();
    StartReply Start(std::uint32_t codeSize);
    StatusReply Data(const std::uint8_t* bytes, std::size_t size);
    StatusReply Complete();  // on success the driver goes away
    bool Abort();

    // Inspection.
    std::uint32_t RequestCount(RequestKind kind) const {
        return counts_[static_cast<std::size_t>(kind)];
    }
    bool UpgradeActive() const { return upgrading_; }
    std::uint64_t BytesReceived() const { return bytesReceived_; }
    std::size_t HeldBytes() const { return image_.size(); }
    Completion LastCompletion() const { return lastCompletion_; }

  private:
    std::uint32_t Count(RequestKind kind) { return ++counts_[static_cast<std::size_t>(kind)]; }
    Completion CheckReceived();
    void EndSession();

    const std::uint16_t product_;
    const std::uint32_t infoStatus_;
    const std::uint32_t stopStatus_;
    const std::uint32_t notReady_;
    const std::uint32_t readyStatus_;
    const std::uint32_t chunk_;
    const FaultPlan faults_;
    const std::optional<std::uint32_t> reloadSeconds_;
    const std::uint32_t problem_;
    ElapsedSource& elapsed_;
    FirmwareStore* store_;

    std::uint32_t firmware_;
    std::array<std::uint32_t, kRequestKindCount> counts_{};
    std::uint64_t bytesReceived_ = 0;  // data bytes taken in, over the device's life

    // the upgrade session
    bool upgrading_ = false;
    std::uint32_t notReadyGiven_ = 0;  // since the last accepted start
    std::uint32_t codeSize_ = 0;
    bool overflow_ = false;  // more bytes arrived than the code size announced
    std::vector<std::uint8_t> image_;

    // the driver's reload after a stop
    bool completed_ = false;
    std::uint64_t completedAtMs_ = 0;
    std::uint32_t generation_ = 1;
    Completion lastCompletion_ = Completion::None;
};

}  // namespace tavrin
