// The driver status probe: walks the devices the device manager knows and
// reads the status of the one whose hardware ID names our interface.
#include "device/driver_probe.h"

#include <memory>
#include <string>

#include "device/hardware_ids.h"
#include "device/wire_format.h"

namespace tavrin {

namespace {

constexpr std::size_t kHardwareIdBufferSize = 256;

enum class ProblemReading { Loaded, NotLoaded, Unlisted };

// How a device with a problem code reads. Some problems leave the driver in
// place (disabled, restart needed, ...) and count as loaded.
ProblemReading ReadProblem(std::uint32_t problem) {
    switch (problem) {
        case 2:   // device loader failed
        case 8:   // device loader not found
        case 14:  // restart needed
        case 22:  // disabled
        case 23:  // device loader not ready
        case 29:  // hardware disabled
            return ProblemReading::Loaded;
        case 1:   // not configured
        case 3:   // out of memory
        case 6:   // boot configuration conflict
        case 9:   // invalid data
        case 10:  // failed start
        case 12:  // resource conflict
        case 24:  // not there
        case 28:  // failed install
        case 30:  // cannot share an interrupt
            return ProblemReading::NotLoaded;
        default:
            return ProblemReading::Unlisted;
    }
}

}  // namespace

int ProbeDriverLoaded(DeviceDatabase& devices, DiagnosticLog& log, const char* hardwareIdText,
                      const char* interfaceTag) {
    if (hardwareIdText == nullptr || interfaceTag == nullptr) return 0;

    // Null when a library or one of its procedures is missing. The walk
    // releases both libraries whichever way this returns.
    std::unique_ptr<DeviceWalk> walk = devices.OpenDeviceWalk(wire::kMediaClass);
    if (!walk) return 0;

    int result = 0;
    std::uint32_t devInst = 0;
    for (std::uint32_t index = 0; walk->EnumDevice(index, &devInst); ++index) {
        // Zeroed per device, so a list that cannot be read leaves nothing
        // of the previous device behind.
        char buffer[kHardwareIdBufferSize] = {};
        walk->ReadHardwareIds(devInst, buffer, sizeof buffer);

        for (const std::string& id : SplitHardwareIds(buffer, sizeof buffer)) {
            if (!HardwareIdMatches(ToUpperAscii(id), hardwareIdText, interfaceTag)) continue;

            // The last matching ID decides, unless one stops the walk early.
            result = 0;
            std::uint32_t status = 0;
            std::uint32_t problem = 0;
            if (!walk->GetStatus(devInst, &status, &problem)) continue;

            if ((status & kDnHasProblem) != 0) {
                switch (ReadProblem(problem)) {
                    case ProblemReading::Loaded:
                        result = 1;
                        log.LogMessage("Driver Loaded!\n");
                        break;
                    case ProblemReading::NotLoaded:
                        log.LogMessage("Driver Not Loaded!\n");
                        break;
                    case ProblemReading::Unlisted:
                        break;
                }
            } else if ((status & kDnDriverLoaded) != 0) {
                log.LogMessage("Driver Loaded!\n");
                return 1;
            }
            break;  // this device is settled; on to the next
        }
    }
    return result;
}

}  // namespace tavrin
