// libFuzzer target: the device object against drivers that answer anything.
// The input decides which opens succeed, which filters the discovery sees,
// and for every request whether it fails, what reply bytes come back and
// how many of them are reported. Whatever the replies, nothing is read or
// written outside the areas, and what the object reports keeps its shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "device/duvant_device.h"
#include "doubles/stand_ins.h"
#include "emulator/emulated_process_list.h"
#include "emulator/virtual_clock.h"
#include "log/diagnostic_log.h"

namespace {

using namespace tavrin;

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool Empty() const { return pos_ >= size_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

class FuzzIo : public KernelIo {
  public:
    explicit FuzzIo(Input& in) : in_(in) {}

    OsHandle Open(const std::string&) override {
        return (in_.Byte() & 1) != 0 ? static_cast<OsHandle>(0x100 + ++opens_) : kInvalidHandle;
    }
    void Close(OsHandle handle) override {
        if (handle == kInvalidHandle) std::abort();  // only handles it holds
    }

    IoResult Control(OsHandle, std::uint32_t, const void* input, std::uint32_t inputSize,
                     void* output, std::uint32_t outputSize) override {
        // Touch every input byte, so a size beyond the buffer shows up under ASan.
        const auto* in = static_cast<const std::uint8_t*>(input);
        std::uint32_t sum = 0;
        for (std::uint32_t i = 0; i < inputSize; ++i) sum += in[i];
        sink_ += sum;

        const std::uint8_t mode = in_.Byte();
        IoResult result;
        auto* out = static_cast<std::uint8_t*>(output);
        const std::uint32_t written = outputSize == 0 ? 0 : in_.Byte() % (outputSize + 1);
        for (std::uint32_t i = 0; i < written; ++i) out[i] = in_.Byte();
        if ((mode & 1) != 0) {
            result.ok = false;
            result.error = in_.Byte();
        } else {
            result.ok = true;
            // Usually the bytes written; sometimes a count that lies.
            result.bytesReturned = (mode & 2) != 0 ? in_.Byte() : written;
        }
        return result;
    }

    std::string ErrorText(std::uint32_t) override {
        ++errorTexts_;
        return "error";
    }

    std::uint32_t sink_ = 0;
    int errorTexts_ = 0;  // texts asked for

  private:
    Input& in_;
    int opens_ = 0;
};

class FuzzInterfaces : public InterfaceSet {
  public:
    explicit FuzzInterfaces(Input& in) : in_(in) {}
    InterfaceStep GetDevicePath(std::uint32_t index, std::string* path) override {
        if (index > 4 || in_.Empty()) return InterfaceStep::EnumFailed;
        *path = "filter" + std::to_string(index);
        return static_cast<InterfaceStep>(in_.Byte() % 5);
    }

  private:
    Input& in_;
};

class FuzzDatabase : public DeviceDatabase {
  public:
    explicit FuzzDatabase(Input& in) : in_(in) {}
    std::unique_ptr<InterfaceSet> OpenInterfaces(const Guid&) override {
        if ((in_.Byte() & 0xF) == 0) return nullptr;
        return std::make_unique<FuzzInterfaces>(in_);
    }
    std::unique_ptr<DeviceWalk> OpenDeviceWalk(const Guid&) override { return nullptr; }

  private:
    Input& in_;
};

// A command's value; a refused request is a failure, shown unless the run is
// silent, and its text is asked of the platform only when it is shown.
int Checked(FuzzIo& io, bool silent, const CommandResult& result) {
    if (result.refused && result.value != -1) std::abort();
    const int askedBefore = io.errorTexts_;
    int shown = 0;
    ShowRequestError(result, silent, [&](const std::string& text, const std::string& caption) {
        if (text != "error" || caption != kRequestErrorCaption) std::abort();
        ++shown;
    });
    if (shown != (result.refused && !silent ? 1 : 0)) std::abort();
    if (io.errorTexts_ - askedBefore != shown) std::abort();
    return result.value;
}

void CheckInfo(const CDuvantDevice& device, int result, const DeviceInfo& info) {
    if (result != 0 && result != -1) std::abort();
    if (result != 0) return;
    if (device.GetTransport() == Transport::AVStream) {
        if (info.ProductId > 0xFFFF || info.AuxValue != 0) std::abort();
        for (char c : info.InfoText) {
            if (c != 0) std::abort();
        }
    } else if (info.InfoText[sizeof info.InfoText - 1] != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    FuzzIo io(in);
    FuzzDatabase db(in);
    VirtualClock clock;
    EmulatedProcessList processes(false);
    NoLogFiles files;
    DiagnosticLog log(clock, files);
    CDuvantDevice device({clock, io, db, processes}, log);

    // The run's mode; the device itself never asks for a text.
    const bool silent = (in.Byte() & 1) != 0;
    device.Open();
    if (io.errorTexts_ != 0) std::abort();
    std::uint32_t count = 9;
    const int counted = device.GetDeviceCount(&count);
    if (!((counted == 0 && count == 1) || (counted == -1 && count == 0))) std::abort();

    DeviceInfo info;
    CheckInfo(device, Checked(io, silent, device.GetDeviceInfo(&info)), info);

    const std::int32_t type = static_cast<std::int32_t>(in.Byte() % 3);
    std::uint32_t chunk = 0;
    Checked(io, silent, device.StartFWUpgrading(1000, type, &chunk));
    if (clock.Sleeps().size() > 6) std::abort();

    std::uint8_t image[600];
    const std::uint32_t length = in.Byte() * 3u % sizeof image;
    for (std::uint32_t i = 0; i < length; ++i) image[i] = static_cast<std::uint8_t>(i);
    // An exact-size copy, so a read past the chunk shows up under ASan.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[length == 0 ? 1 : length]);
    std::memcpy(exact.get(), image, length);
    Checked(io, silent, device.WriteFWData(length, type, exact.get()));

    const int completed = Checked(io, silent, device.CompleteFWUpgrading(type));
    if (completed != 0 && completed != -1) std::abort();
    const int aborted = Checked(io, silent, device.AbortFWUpgrading());
    if (aborted != 0 && aborted != -1) std::abort();
    device.Close();
    if (device.Handle() != kInvalidHandle) std::abort();
    return 0;
}
