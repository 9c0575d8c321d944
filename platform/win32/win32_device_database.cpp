#include "platform/win32/win32_device_database.h"

#include "platform/win32/windows_include.h"
// windows.h first: these need its types.
#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/win32/win32_library.h"

namespace tavrin {

namespace {

// The record sizes the API expects in their size fields: SetupAPI refuses a
// record whose cbSize is not its own build's (setupapi.h packs them to 1
// byte on 32-bit, 8 on 64-bit).
#if defined(_WIN64)
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32, "64-bit interface record");
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8, "64-bit detail record");
static_assert(sizeof(SP_DEVINFO_DATA) == 32, "64-bit device record");
#else
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 28, "32-bit interface record");
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5, "32-bit detail record");
static_assert(sizeof(SP_DEVINFO_DATA) == 28, "32-bit device record");
static_assert(offsetof(SP_DEVINFO_DATA, DevInst) == 20, "32-bit device record");
#endif
// The path follows the size field directly on both.
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) == 4, "detail record path");

GUID ToWin32(const Guid& guid) {
    GUID out;
    out.Data1 = guid.data1;
    out.Data2 = guid.data2;
    out.Data3 = guid.data3;
    std::memcpy(out.Data4, guid.data4, sizeof out.Data4);
    return out;
}

// ---- interface enumeration (linked against setupapi) ----------------------

class Win32InterfaceSet : public InterfaceSet {
  public:
    Win32InterfaceSet(HDEVINFO set, const GUID& cls) : set_(set), cls_(cls) {}
    ~Win32InterfaceSet() override { SetupDiDestroyDeviceInfoList(set_); }
    Win32InterfaceSet(const Win32InterfaceSet&) = delete;
    Win32InterfaceSet& operator=(const Win32InterfaceSet&) = delete;

    InterfaceStep GetDevicePath(std::uint32_t index, std::string* path) override {
        SP_DEVICE_INTERFACE_DATA data = {};
        data.cbSize = sizeof data;  // 28 on 32-bit, 32 on 64-bit
        if (!SetupDiEnumDeviceInterfaces(set_, nullptr, &cls_, index, &data)) {
            return InterfaceStep::EnumFailed;
        }

        // The size query must fail with ERROR_INSUFFICIENT_BUFFER and a size.
        DWORD required = 0;
        if (SetupDiGetDeviceInterfaceDetailA(set_, &data, nullptr, 0, &required, nullptr) ||
            GetLastError() != ERROR_INSUFFICIENT_BUFFER || required == 0) {
            return InterfaceStep::SizeFailed;
        }
        // Too small to hold even the record's own size field: not a size to trust.
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return InterfaceStep::SizeFailed;

        auto* detail =
            static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(LocalAlloc(LMEM_ZEROINIT, required));
        if (detail == nullptr) return InterfaceStep::AllocFailed;
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);  // 5 on 32-bit, 8 on 64-bit

        InterfaceStep step = InterfaceStep::DetailFailed;
        if (SetupDiGetDeviceInterfaceDetailA(set_, &data, detail, required, nullptr, nullptr)) {
            // Bounded by the buffer, in case the path lacks its zero.
            const std::size_t room =
                required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
            const char* text = detail->DevicePath;
            path->assign(text, strnlen(text, room));
            step = InterfaceStep::Ok;
        }
        LocalFree(detail);
        return step;
    }

  private:
    HDEVINFO set_;
    GUID cls_;
};

// ---- the probe's device walk (libraries loaded at run time) --------------

using GetClassDevsFn = decltype(&::SetupDiGetClassDevsA);
using EnumDeviceInfoFn = decltype(&::SetupDiEnumDeviceInfo);
using DestroyDeviceInfoListFn = decltype(&::SetupDiDestroyDeviceInfoList);
using GetRegistryPropertyFn = decltype(&::CM_Get_DevNode_Registry_PropertyA);
using GetDevNodeStatusFn = decltype(&::CM_Get_DevNode_Status);

struct WalkProcs {
    GetClassDevsFn getClassDevs = nullptr;
    EnumDeviceInfoFn enumDeviceInfo = nullptr;
    DestroyDeviceInfoListFn destroyDeviceInfoList = nullptr;
    GetRegistryPropertyFn getRegistryProperty = nullptr;
    GetDevNodeStatusFn getDevNodeStatus = nullptr;

    bool Complete() const {
        return getClassDevs && enumDeviceInfo && destroyDeviceInfoList && getRegistryProperty &&
               getDevNodeStatus;
    }
};

class Win32DeviceWalk : public DeviceWalk {
  public:
    Win32DeviceWalk(Win32Library setupapi, Win32Library cfgmgr, const WalkProcs& procs,
                    HDEVINFO set)
        : setupapi_(std::move(setupapi)), cfgmgr_(std::move(cfgmgr)), procs_(procs), set_(set) {}

    // The list goes first, then CFGMGR32.DLL, then SETUPAPI.DLL (members
    // are destroyed in reverse order of declaration).
    ~Win32DeviceWalk() override {
        if (set_ != INVALID_HANDLE_VALUE) procs_.destroyDeviceInfoList(set_);
    }
    Win32DeviceWalk(const Win32DeviceWalk&) = delete;
    Win32DeviceWalk& operator=(const Win32DeviceWalk&) = delete;

    bool EnumDevice(std::uint32_t index, std::uint32_t* devInst) override {
        if (set_ == INVALID_HANDLE_VALUE) return false;
        SP_DEVINFO_DATA data = {};
        data.cbSize = sizeof data;  // 28 on 32-bit, 32 on 64-bit
        if (!procs_.enumDeviceInfo(set_, index, &data)) return false;
        *devInst = data.DevInst;
        return true;
    }

    void ReadHardwareIds(std::uint32_t devInst, char* buffer, std::uint32_t size) override {
        // Read aside and copy only a complete list: a list that does not fit
        // must leave the caller's buffer as it was.
        std::vector<char> list(size, 0);
        ULONG length = size;
        if (procs_.getRegistryProperty(devInst, CM_DRP_HARDWAREID, nullptr, list.data(), &length,
                                       0) == CR_SUCCESS) {
            std::memcpy(buffer, list.data(), size);
        }
    }

    bool GetStatus(std::uint32_t devInst, std::uint32_t* status, std::uint32_t* problem) override {
        ULONG flags = 0;
        ULONG number = 0;
        if (procs_.getDevNodeStatus(&flags, &number, devInst, 0) != CR_SUCCESS) return false;
        *status = flags;
        *problem = number;
        return true;
    }

  private:
    Win32Library setupapi_;
    Win32Library cfgmgr_;
    WalkProcs procs_;
    HDEVINFO set_;
};

}  // namespace

std::unique_ptr<InterfaceSet> Win32DeviceDatabase::OpenInterfaces(const Guid& cls) {
    const GUID guid = ToWin32(cls);
    const HDEVINFO set =
        SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32InterfaceSet>(set, guid);
}

std::unique_ptr<DeviceWalk> Win32DeviceDatabase::OpenDeviceWalk(const Guid& cls) {
    // On every early return the libraries loaded so far are released again,
    // CFGMGR32.DLL before SETUPAPI.DLL.
    Win32Library setupapi("SETUPAPI.DLL");
    if (!setupapi.Loaded()) return nullptr;
    WalkProcs procs;
    procs.getClassDevs = setupapi.Find<GetClassDevsFn>("SetupDiGetClassDevsA");
    procs.enumDeviceInfo = setupapi.Find<EnumDeviceInfoFn>("SetupDiEnumDeviceInfo");
    procs.destroyDeviceInfoList =
        setupapi.Find<DestroyDeviceInfoListFn>("SetupDiDestroyDeviceInfoList");

    Win32Library cfgmgr("CFGMGR32.DLL");
    if (!cfgmgr.Loaded()) return nullptr;
    procs.getRegistryProperty =
        cfgmgr.Find<GetRegistryPropertyFn>("CM_Get_DevNode_Registry_PropertyA");
    procs.getDevNodeStatus = cfgmgr.Find<GetDevNodeStatusFn>("CM_Get_DevNode_Status");
    if (!procs.Complete()) return nullptr;

    // Every installed device of every class, present or not: the hardware-ID
    // match alone picks ours.
    const GUID guid = ToWin32(cls);
    const HDEVINFO set = procs.getClassDevs(&guid, nullptr, nullptr, DIGCF_ALLCLASSES);
    return std::make_unique<Win32DeviceWalk>(std::move(setupapi), std::move(cfgmgr), procs, set);
}

}  // namespace tavrin
