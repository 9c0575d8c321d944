// Device database seam: interface discovery (SetupAPI) and the device walk of
// the driver status probe (SetupAPI + configuration manager).
// Implementations: platform/win32/win32_device_database, the emulator's
// (emulator/emulated_device_database), the replay's and the recorder's
// (record/).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tavrin {

// Device-node status flags, as GetStatus reports them (cfg.h, DN_*).
constexpr std::uint32_t kDnDriverLoaded = 0x2;
constexpr std::uint32_t kDnStarted = 0x8;
constexpr std::uint32_t kDnHasProblem = 0x400;
constexpr std::uint32_t kDnDisableable = 0x2000;
constexpr std::uint32_t kDnRemovable = 0x4000;
constexpr std::uint32_t kDnNtEnumerator = 0x800000;
constexpr std::uint32_t kDnNtDriver = 0x1000000;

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

// A set of present device interfaces of one class, owned by the caller of
// OpenInterfaces and used by that thread alone.
class InterfaceSet {
public:
    virtual ~InterfaceSet() = default;  // (Win32: SetupDiDestroyDeviceInfoList)

    // The device path of the interface at `index` into `path`, or the first
    // step that failed. The core asks for 0, 1, 2, ... and stops at the first
    // failure, so a back end may release what one index needed when asked
    // for the next. Does not block beyond the system's own lookup.
    virtual InterfaceStep GetDevicePath(std::uint32_t index, std::string* path) = 0;
};

// The device walk of the driver status probe, over every device of the
// system. Owned by the caller of OpenDeviceWalk and used by that thread
// alone (the re-detection's: the upgrade worker, or start-up's thread after a
// silent run). Each call blocks only for the system's own lookup.
class DeviceWalk {
public:
    // (Win32: releases CFGMGR32.DLL, then SETUPAPI.DLL.)
    virtual ~DeviceWalk() = default;

    // True while a device exists at `index`; *devInst receives its device
    // instance, valid while the walk lives. (Win32: SetupDiEnumDeviceInfo.)
    virtual bool EnumDevice(std::uint32_t index, std::uint32_t* devInst) = 0;

    // The device's hardware-ID list (a multi-string, hardware_ids.h) into
    // `buffer` of `size` bytes. A list that does not fit, or a device without
    // one, leaves the buffer as it was: the caller clears it first. Nothing is
    // written past `size` bytes, and the list may lack its final zeros.
    // (Win32: CM_Get_DevNode_Registry_PropertyA(CM_DRP_HARDWAREID).)
    virtual void ReadHardwareIds(std::uint32_t devInst, char* buffer, std::uint32_t size) = 0;

    // True with the device node's status flags and problem number filled in;
    // false when the node has no status (the core then reads neither).
    // (Win32: CM_Get_DevNode_Status returning CR_SUCCESS.)
    virtual bool GetStatus(std::uint32_t devInst, std::uint32_t* status,
                           std::uint32_t* problem) = 0;
};

class DeviceDatabase {
public:
    virtual ~DeviceDatabase() = default;

    // The present device interfaces of class `cls`, for the device
    // discovery (the dialog's thread, or the re-detection's when it reopens
    // the device). Null when the set cannot be built. The caller owns the set.
    // (Win32: SetupDiGetClassDevsA(cls, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE).)
    virtual std::unique_ptr<InterfaceSet> OpenInterfaces(const Guid& cls) = 0;

    // A walk over every device of the system, `cls` only seeding the call.
    // Null when the system's device functions cannot be had; a list that
    // cannot be built yields a walk with no devices. The caller owns the walk.
    // (Win32: loads SETUPAPI.DLL and CFGMGR32.DLL, finds the four procedures
    // and builds SetupDiGetClassDevsA(cls, NULL, NULL, DIGCF_ALLCLASSES).)
    virtual std::unique_ptr<DeviceWalk> OpenDeviceWalk(const Guid& cls) = 0;
};

}  // namespace tavrin
