// The test driver's Tavrin: the emulator (emulator/), the one model of the
// device in the project, behind the C calls the kernel glue makes.
//
// Static constructors do not run in a driver (its entry point is not the C
// runtime's), so everything here lives in one object made at start.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "emulator/emulated_device_database.h"
#include "emulator/emulator.h"
#include "emulator/render_filters.h"
#include "emulator/virtual_clock.h"
#include "tests/wine/driver/test_driver_api.h"

namespace tavrin {
namespace {

struct DriverModel {
    VirtualClock unusedClock;  // the product keeps its own time; only the reload is timed here
    SteadyElapsed elapsed;
    std::unique_ptr<Emulator> emulator;
};

DriverModel* g_model = nullptr;  // made once by tavrin_model_start, never freed

void CopyText(const std::string& text, char* buffer, std::size_t size) {
    if (size == 0) return;
    std::snprintf(buffer, size, "%s", text.c_str());
}

// The keys a driver cannot honour: they describe the program's side (its
// clock, its lock, a replay instead of a device) or a host it cannot build.
std::string Unsupported(const std::string& text, const Scenario& scenario) {
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ';')) {
        const std::string key = item.substr(0, item.find('='));
        if (key == "clock" || key == "lock" || key == "replay")
            return "key '" + key + "' belongs to the program's side, not the driver's";
    }
    if (scenario.lumivox)
        return "key 'lumivox': start a process named lumivox2.exe instead; the driver runs none";
    if (scenario.otherFilters != 0)
        return "key 'other_filters': the test driver offers only the Tavrin's filter";
    if (scenario.filters != 1)
        return "key 'filters': the test driver offers exactly one Tavrin filter";
    return {};
}

EmulatedDeviceDatabase& Database() {
    return static_cast<EmulatedDeviceDatabase&>(g_model->emulator->devices());
}

std::string FilterPath() {
    for (const RenderFilter& filter : RenderFilters(g_model->emulator->scenario()))
        if (filter.tavrin) return filter.path;
    return {};
}

// Splits "USB\VID_1234&PID_7A02&REV_0100&MI_00" into the device ID the bus
// reports for the node: the first hardware ID without its revision.
std::string DeviceIdOf(const std::string& hardwareIds) {
    std::string id = hardwareIds.c_str();
    const std::size_t rev = id.find("&REV_");
    if (rev == std::string::npos) return id;
    const std::size_t next = id.find('&', rev + 1);
    return id.substr(0, rev) + (next == std::string::npos ? "" : id.substr(next));
}

}  // namespace
}  // namespace tavrin

using namespace tavrin;

extern "C" int tavrin_model_start(const char* scenarioFile, char* error, size_t errorSize) {
    std::ifstream file(scenarioFile, std::ios::binary);
    if (!file) {
        CopyText(std::string("cannot read the scenario file '") + scenarioFile + "'", error,
                 errorSize);
        return 1;
    }
    std::ostringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();

    Scenario scenario;
    std::string why;
    if (!ParseScenario(text, &scenario, &why)) {
        CopyText(why, error, errorSize);
        return 1;
    }
    why = Unsupported(text, scenario);
    if (!why.empty()) {
        CopyText("TAVRIN_EMU: " + why, error, errorSize);
        return 1;
    }
    auto model = new DriverModel;
    model->emulator = Emulator::Create(scenario, model->unusedClock, model->elapsed, &why);
    if (!model->emulator) {
        CopyText(why, error, errorSize);
        delete model;
        return 1;
    }
    g_model = model;
    return 0;
}

extern "C" size_t tavrin_model_nodes(tavrin_node* nodes, size_t capacity) {
    using Role = EmulatedDeviceDatabase::NodeRole;
    size_t count = 0;
    for (const auto& node : Database().Nodes()) {
        if (node.role == Role::Unrelated) continue;
        if (count == capacity) break;
        tavrin_node& out = nodes[count++];
        std::memset(&out, 0, sizeof out);
        CopyText(DeviceIdOf(node.hardwareIds), out.device_id, sizeof out.device_id);
        // the audio interface's instance is the one in the emulator's filter path
        const char* instance = node.role == Role::TavrinAudio    ? "7&2F1C3A5B&0&0000"
                               : node.role == Role::TavrinSecond ? "7&2F1C3A5B&0&0001"
                                                                 : "6&1D0E4B27&0&1";
        CopyText(instance, out.instance_id, sizeof out.instance_id);
        const std::size_t size = std::min(node.hardwareIds.size(), sizeof out.hardware_ids - 2);
        std::memcpy(out.hardware_ids, node.hardwareIds.data(), size);
        out.emulator_devinst = node.devInst;
        out.has_interfaces = node.role == Role::TavrinAudio && !FilterPath().empty();
    }
    return count;
}

extern "C" int tavrin_model_has_legacy(void) {
    return HasLegacyDevice(g_model->emulator->scenario()) ? 1 : 0;
}

extern "C" size_t tavrin_model_filter_reference(char* reference, size_t size) {
    const std::string path = FilterPath();
    if (path.empty()) return 0;
    CopyText(path.substr(path.rfind('\\') + 1), reference, size);
    return 1;
}

extern "C" intptr_t tavrin_model_open(tavrin_target target) {
    const std::string path = target == TAVRIN_TARGET_LEGACY ? kLegacyDevicePath : FilterPath();
    const OsHandle handle = g_model->emulator->io().Open(path);
    return handle == kInvalidHandle ? 0 : handle;
}

extern "C" void tavrin_model_close(intptr_t handle) {
    g_model->emulator->io().Close(handle);
}

extern "C" int tavrin_model_control(intptr_t handle, uint32_t code, const void* input,
                                    uint32_t inputSize, void* output, uint32_t outputSize,
                                    uint32_t* returned, uint32_t* error) {
    const IoResult result =
        g_model->emulator->io().Control(handle, code, input, inputSize, output, outputSize);
    *returned = result.ok ? result.bytesReturned : 0;
    *error = result.error;
    return result.ok ? 1 : 0;
}

extern "C" tavrin_driver_state tavrin_model_state(void) {
    switch (g_model->emulator->Driver()) {
        case DriverState::Loaded:
            return TAVRIN_LOADED;
        case DriverState::Away:
            return TAVRIN_AWAY;
        case DriverState::Problem:
            return TAVRIN_PROBLEM;
    }
    return TAVRIN_AWAY;
}

extern "C" int tavrin_model_node_status(uint32_t devInst, uint32_t* status, uint32_t* problem) {
    return Database().NodeStatus(devInst, status, problem) ? 1 : 0;
}
