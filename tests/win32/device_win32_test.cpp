// The device object on the real Win32 back end, on a machine with no Tavrin:
// the discovery and the probe run through SetupAPI and the configuration
// manager and find nothing, quietly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/duvant_device.h"
#include "device/wire_format.h"
#include "doubles/memory_log_files.h"
#include "emulator/virtual_clock.h"
#include "log/diagnostic_log.h"
#include "platform/win32/win32_device_database.h"
#include "platform/win32/win32_kernel_io.h"
#include "platform/win32/win32_process_list.h"
#include "platform/win32/windows_include.h"

namespace tavrin {
namespace {

// The real kernel I/O, counting the error texts asked for: a device that
// finds nothing has nothing for its caller to show.
class CountingKernelIo : public KernelIo {
  public:
    OsHandle Open(const std::string& path) override { return inner_.Open(path); }
    void Close(OsHandle handle) override { inner_.Close(handle); }
    IoResult Control(OsHandle handle, std::uint32_t code, const void* input,
                     std::uint32_t inputSize, void* output, std::uint32_t outputSize) override {
        return inner_.Control(handle, code, input, inputSize, output, outputSize);
    }
    std::string ErrorText(std::uint32_t error) override {
        ++errorTexts;
        return inner_.ErrorText(error);
    }

    int errorTexts = 0;

  private:
    Win32KernelIo inner_;
};

class DeviceWin32Test : public ::testing::Test {
  protected:
    DeviceWin32Test() { log.StartLog("device-win32.log"); }
    ~DeviceWin32Test() override { log.StopLog(); }

    std::string LogText() {
        log.StopLog();
        std::string text = files.Contents("device-win32.log");
        log.StartLog("device-win32.log");
        return text;
    }

    CountingKernelIo io;
    Win32DeviceDatabase devices;
    Win32ProcessList processes;
    VirtualClock clock;
    MemoryLogFileSystem files;
    DiagnosticLog log{clock, files};
    CDuvantDevice device{{clock, io, devices, processes}, log};
};

TEST_F(DeviceWin32Test, LegacyOpenFailsCleanly) {
    EXPECT_EQ(io.Open(wire::kLegacyDeviceName), kInvalidHandle);

    std::uint8_t reply[4] = {};
    const IoResult result =
        io.Control(kInvalidHandle, wire::kIoctlKvFwUpgradeAbort, nullptr, 0, reply, sizeof reply);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, kErrorInvalidHandle);
    EXPECT_FALSE(io.ErrorText(kErrorFileNotFound).empty());
}

// A request that succeeds reports no error, whatever the thread's last error
// was before it: a successful DeviceIoControl leaves that value as it was.
// A pipe is a device every machine has, and a peek at an empty one succeeds.
TEST_F(DeviceWin32Test, ASucceedingRequestReportsNoError) {
    constexpr std::uint32_t kPipePeek = 0x0011400C;  // FSCTL_PIPE_PEEK
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    std::uint8_t reply[16] = {};  // FILE_PIPE_PEEK_BUFFER without data
    SetLastError(ERROR_FILE_NOT_FOUND);
    const IoResult result =
        io.Control(reinterpret_cast<OsHandle>(readEnd), kPipePeek, nullptr, 0, reply, sizeof reply);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.error, kErrorSuccess);
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
}

TEST_F(DeviceWin32Test, OpenFindsNoTavrinAndShowsNothing) {
    EXPECT_EQ(device.Open(), 0);
    EXPECT_EQ(device.Handle(), kInvalidHandle);
    EXPECT_EQ(io.errorTexts, 0);

    const std::string text = LogText();
    EXPECT_NE(text.find("CDuvantDevice::InitForAVStream"), std::string::npos) << text;
    EXPECT_EQ(text.find("Has Valid AVStream Handle"), std::string::npos) << text;
    EXPECT_NE(text.find("GetDeviceInterfaceDetail: SetupDi"), std::string::npos) << text;

    std::uint32_t count = 5;
    EXPECT_EQ(device.GetDeviceCount(&count), -1);
    EXPECT_EQ(count, 0u);
}

TEST_F(DeviceWin32Test, ProbeWalksTheRealDatabaseAndFindsNoTavrin) {
    std::unique_ptr<DeviceWalk> walk = devices.OpenDeviceWalk(wire::kMediaClass);
    ASSERT_NE(walk, nullptr) << "SETUPAPI.DLL or CFGMGR32.DLL not usable";
    std::uint32_t devInst = 0;
    for (std::uint32_t index = 0; index < 10000 && walk->EnumDevice(index, &devInst); ++index) {
        char ids[256] = {};
        walk->ReadHardwareIds(devInst, ids, sizeof ids);
        std::uint32_t status = 0;
        std::uint32_t problem = 0;
        walk->GetStatus(devInst, &status, &problem);
    }
    walk.reset();

    EXPECT_EQ(device.IsDriverLoaded("USB\\VID_0D8C&PID_7A01", "MI_00"), 0);
    EXPECT_EQ(io.errorTexts, 0);
    EXPECT_EQ(LogText(), "");
}

TEST_F(DeviceWin32Test, InterfaceEnumerationEndsCleanly) {
    std::unique_ptr<InterfaceSet> set = devices.OpenInterfaces(wire::kKsCategoryRender);
    ASSERT_NE(set, nullptr);
    std::uint32_t index = 0;
    std::string path;
    InterfaceStep step = InterfaceStep::Ok;
    while (index < 1000 && (step = set->GetDevicePath(index, &path)) == InterfaceStep::Ok) {
        EXPECT_FALSE(path.empty());
        ++index;
    }
    EXPECT_EQ(step, InterfaceStep::EnumFailed);
}

}  // namespace
}  // namespace tavrin
