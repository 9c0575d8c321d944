// The device database of the emulated host: render-filter interfaces for the
// discovery, and the device walk with hardware IDs and node status for the
// driver status probe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/render_filters.h"
#include "emulator/scenario.h"
#include "emulator/tavrin_device.h"
#include "platform/device_db.h"

namespace tavrin {

// The sets and walks it hands out read the database and the device: they
// must not outlive them.
class EmulatedDeviceDatabase : public DeviceDatabase {
  public:
    // Calls that read the device lock `mutex`.
    EmulatedDeviceDatabase(const Scenario& scenario, TavrinDevice& device, std::mutex& mutex);

    std::unique_ptr<InterfaceSet> OpenInterfaces(const Guid& cls) override;
    std::unique_ptr<DeviceWalk> OpenDeviceWalk(const Guid& cls) override;

    // One node of the walk.
    enum class NodeRole { Unrelated, TavrinParent, TavrinAudio, TavrinSecond };
    struct Node {
        std::uint32_t devInst;
        std::string hardwareIds;  // multi-string, ended by an empty string
        NodeRole role;
    };

    const std::vector<Node>& Nodes() const { return nodes_; }

    // CM_Get_DevNode_Status of a node: false for an unknown device instance.
    bool NodeStatus(std::uint32_t devInst, std::uint32_t* status, std::uint32_t* problem);

  private:
    const std::vector<RenderFilter> filters_;
    const std::uint32_t problem_;
    TavrinDevice& device_;
    std::mutex& mutex_;
    std::vector<Node> nodes_;
};

}  // namespace tavrin
