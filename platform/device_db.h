// Device database seam: interface discovery (SetupAPI) and the device walk of
// the driver status probe (SetupAPI + configuration manager).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tavrin {

struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

// One step of reading a device interface, in the order the discovery makes
// them; the first that fails is reported.
enum class InterfaceStep {
    Ok,
    EnumFailed,    // SetupDiEnumDeviceInterfaces: none at that index, or failed
    SizeFailed,    // detail size query did not answer ERROR_INSUFFICIENT_BUFFER with a size
    AllocFailed,   // the detail buffer could not be allocated
    DetailFailed,  // SetupDiGetDeviceInterfaceDetailA into the buffer failed
};

// A set of present device interfaces of one class.
class InterfaceSet {
public:
    virtual ~InterfaceSet() = default;  // SetupDiDestroyDeviceInfoList

    // The device path of the interface at `index`.
    virtual InterfaceStep GetDevicePath(std::uint32_t index, std::string* path) = 0;
};

// The device walk of the probe: the libraries loaded, the information set built.
class DeviceWalk {
public:
    virtual ~DeviceWalk() = default;  // releases CFGMGR32.DLL, then SETUPAPI.DLL

    // SetupDiEnumDeviceInfo: true while a device exists at `index`; *devInst
    // receives its device instance.
    virtual bool EnumDevice(std::uint32_t index, std::uint32_t* devInst) = 0;

    // CM_Get_DevNode_Registry_PropertyA(CM_DRP_HARDWAREID) into `buffer` of
    // `size` bytes; a list that does not fit leaves the buffer as it was.
    virtual void ReadHardwareIds(std::uint32_t devInst, char* buffer, std::uint32_t size) = 0;

    // CM_Get_DevNode_Status: true (CR_SUCCESS) with the status flags and the
    // problem number filled in.
    virtual bool GetStatus(std::uint32_t devInst, std::uint32_t* status,
                           std::uint32_t* problem) = 0;
};

class DeviceDatabase {
public:
    virtual ~DeviceDatabase() = default;

    // SetupDiGetClassDevsA(cls, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE).
    // Null when the set cannot be built.
    virtual std::unique_ptr<InterfaceSet> OpenInterfaces(const Guid& cls) = 0;

    // Loads SETUPAPI.DLL and CFGMGR32.DLL, finds the four procedures and builds
    // SetupDiGetClassDevsA(cls, NULL, NULL, DIGCF_ALLCLASSES). Null when a
    // library or a procedure is missing. A set that cannot be built yields a
    // walk with no devices.
    virtual std::unique_ptr<DeviceWalk> OpenDeviceWalk(const Guid& cls) = 0;
};

}  // namespace tavrin
