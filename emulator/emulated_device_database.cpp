/*
 * Answers two kinds of query from a scenario: which render interfaces can be found, and which
 * device nodes are installed with what IDs and status. The node list is filled in the constructor
 * and not changed afterwards, so walks read it without the mutex; whatever depends on the driver's
 * state is read from the shared device under the mutex. An interface set keeps the paths it was
 * opened with, while a walk goes back to the database on each call and so sees the driver's state
 * change.
 */
#include "emulator/emulated_device_database.h"

#include <cstdio>
#include <cstring>

#include "emulator/driver_codes.h"

namespace tavrin {

namespace {

constexpr std::uint32_t kRunning =
    kDnDriverLoaded | kDnStarted | kDnDisableable | kDnRemovable | kDnNtEnumerator | kDnNtDriver;
// Lacks just the loaded and started bits of the mask above, so a stopped node still looks like an
// installed, removable device.
constexpr std::uint32_t kNotRunning = kDnDisableable | kDnRemovable | kDnNtEnumerator | kDnNtDriver;

bool IsRenderCategory(const Guid& cls) {
    return cls.data1 == emu::kRenderCategoryData1 && cls.data2 == emu::kRenderCategoryData2 &&
           cls.data3 == emu::kRenderCategoryData3 &&
           std::memcmp(cls.data4, emu::kRenderCategoryData4, 8) == 0;
}

// A snapshot of the interfaces present when the set was built.
class EmulatedInterfaceSet : public InterfaceSet {
  public:
    explicit EmulatedInterfaceSet(std::vector<std::string> paths) : paths_(std::move(paths)) {}

    InterfaceStep GetDevicePath(std::uint32_t index, std::string* path) override {
        // An empty set fails at index 0 already; that is what a class other than render looks like
        // to the caller.
        if (index >= paths_.size()) return InterfaceStep::EnumFailed;
        *path = paths_[index];
        return InterfaceStep::Ok;
    }

  private:
    std::vector<std::string> paths_;
};

class EmulatedDeviceWalk : public DeviceWalk {
  public:
    explicit EmulatedDeviceWalk(EmulatedDeviceDatabase& database) : database_(database) {}

    bool EnumDevice(std::uint32_t index, std::uint32_t* devInst) override {
        // The index is a position in the node list, not a device instance: index 0 gives 0x100,
        // index 1 gives 0x101.
        if (index >= database_.Nodes().size()) return false;
        *devInst = database_.Nodes()[index].devInst;
        return true;
    }

    // An unknown instance or a list that does not fit leaves the buffer as it was, and nothing
    // reports it, so the caller has to clear the buffer beforehand.
    void ReadHardwareIds(std::uint32_t devInst, char* buffer, std::uint32_t size) override {
        for (const auto& node : database_.Nodes()) {
            if (node.devInst != devInst) continue;
            // a list that does not fit is not read at all (CR_BUFFER_SMALL)
            if (node.hardwareIds.size() <= size)
                std::memcpy(buffer, node.hardwareIds.data(), node.hardwareIds.size());
            return;
        }
    }

    bool GetStatus(std::uint32_t devInst, std::uint32_t* status, std::uint32_t* problem) override {
        return database_.NodeStatus(devInst, status, problem);
    }

  private:
    EmulatedDeviceDatabase& database_;
};

// Each ID gets its own terminator and one more ends the list: "A" and "B" become A, 0, B, 0, 0.
// The string's size counts these zeros, so size() is the full length to copy, here 5.
std::string MultiString(std::initializer_list<std::string> ids) {
    std::string list;
    for (const std::string& id : ids) {
        list += id;
        list += '\0';
    }
    list += '\0';
    return list;
}

std::string TavrinId(std::uint16_t product, const char* tail) {
    char id[64];
    // The mask keeps the vendor to four hex digits. With the longest tail used below,
    // "&REV_0100&MI_01", an ID is 36 characters and fits the array; a much longer tail would be
    // cut off silently.
    std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X%s",
                  static_cast<unsigned>(TAVRIN_VENDOR_ID & 0xFFFF), static_cast<unsigned>(product),
                  tail);
    return id;
}

}  // namespace

EmulatedDeviceDatabase::EmulatedDeviceDatabase(const Scenario& scenario, TavrinDevice& device,
                                               std::mutex& mutex)
    : filters_(RenderFilters(scenario)),
      problem_(scenario.problem),
      device_(device),
      mutex_(mutex) {
    using R = NodeRole;
    const std::uint16_t p = scenario.product;
    std::uint32_t devInst = 0x100;
    // Instances are numbered in the order of these calls, so the last node is 0x105 when the
    // Tavrin is present and 0x102 when the transport is None.
    auto add = [&](std::string ids, R role) {
        nodes_.push_back({devInst++, std::move(ids), role});
    };

    add(MultiString({"HDAUDIO\\FUNC_01&VEN_10EC&DEV_0887&SUBSYS_10438445&REV_1003",
                     "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0887&SUBSYS_10438445"}),
        R::Unrelated);
    // a list longer than the probe's 256-byte buffer
    add(MultiString({"SWD\\MMDEVAPI\\{0.0.0.00000000}.{8B2F1E0C-6A4D-4C1B-9E3A-5D7F2A1C9B40}",
                     "SWD\\MMDEVAPI\\{0.0.0.00000000}.{3C9D5E21-7B1A-4F6E-8D2C-1A0B9E8F7D63}",
                     "SWD\\MMDEVAPI\\{0.0.0.00000000}.{6E1F4A92-2C3B-4D8E-9F0A-7B6C5D4E3F21}",
                     "SWD\\MMDEVAPI\\AudioEndpoint", "SWD\\MMDEVAPI\\AudioEndpointGeneric"}),
        R::Unrelated);
    if (scenario.transport != EmuTransport::None) {
        // the parent and the second interface come before the first interface,
        // so a probe that takes either of them for it stops at the wrong node
        add(MultiString({TavrinId(p, "&REV_0100"), TavrinId(p, "")}), R::TavrinParent);
        add(MultiString({TavrinId(p, "&REV_0100&MI_01"), TavrinId(p, "&MI_01")}), R::TavrinSecond);
        add(MultiString({TavrinId(p, "&REV_0100&MI_00"), TavrinId(p, "&MI_00")}), R::TavrinAudio);
    }
    // Another device's interface that also ends in MI_00, so the interface number alone does not
    // identify the Tavrin's audio node.
    add(MultiString({"USB\\VID_0D8C&PID_0014&REV_0100&MI_00", "USB\\VID_0D8C&PID_0014&MI_00"}),
        R::Unrelated);
}

std::unique_ptr<InterfaceSet> EmulatedDeviceDatabase::OpenInterfaces(const Guid& cls) {
    std::vector<std::string> paths;
    if (IsRenderCategory(cls)) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Read once for the whole loop, so the Tavrin's filters appear or vanish together.
        const bool driverUp = device_.State() == DriverState::Loaded;
        for (const RenderFilter& filter : filters_)
            if (!filter.tavrin || driverUp) paths.push_back(filter.path);
    }
    return std::make_unique<EmulatedInterfaceSet>(std::move(paths));
}

std::unique_ptr<DeviceWalk> EmulatedDeviceDatabase::OpenDeviceWalk(const Guid&) {
    // DIGCF_ALLCLASSES: the walk holds every installed device, whatever the class
    return std::make_unique<EmulatedDeviceWalk>(*this);
}

bool EmulatedDeviceDatabase::NodeStatus(std::uint32_t devInst, std::uint32_t* status,
                                        std::uint32_t* problem) {
    for (const Node& node : nodes_) {
        if (node.devInst != devInst) continue;
        *problem = 0;
        if (node.role == NodeRole::Unrelated) {
            *status = kRunning;
            return true;
        }
        // Unrelated nodes have returned by now without locking, since their status does not depend
        // on the device.
        std::lock_guard<std::mutex> lock(mutex_);
        switch (device_.State()) {
            case DriverState::Loaded:
                *status = kRunning;
                break;
            case DriverState::Away:
                // the whole USB device is re-enumerating
                *status = kNotRunning;
                break;
            case DriverState::Problem:
                // only the audio interface's driver failed to come back
                if (node.role == NodeRole::TavrinAudio) {
                    *status = kNotRunning | kDnHasProblem;
                    *problem = problem_;
                } else {
                    *status = kRunning;
                }
                break;
        }
        return true;
    }
    // Neither output has been written at this point, so their values mean nothing after a false
    // result.
    return false;
}

}  // namespace tavrin
