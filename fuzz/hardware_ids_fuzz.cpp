// libFuzzer target: hardware-ID lists of any shape. The split never reads
// past the buffer and yields strings that fit in it; the driver status probe
// over devices with such lists answers 0 or 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/duvant_device.h"
#include "device/hardware_ids.h"
#include "doubles/stand_ins.h"
#include "emulator/emulated_process_list.h"
#include "emulator/virtual_clock.h"
#include "log/diagnostic_log.h"

namespace {

using namespace tavrin;

// Caps only the split check; a device's list below can reach 255 + 200 = 455 bytes.
constexpr std::size_t kListSize = 256;

struct FuzzNode {
    std::vector<char> ids;  // may be longer than the probe's buffer
    std::uint32_t status;
    std::uint32_t problem;
    bool statusOk;
};

class FuzzWalk : public DeviceWalk {
  public:
    explicit FuzzWalk(const std::vector<FuzzNode>& nodes) : nodes_(nodes) {}
    // Hands out the node's index as its handle, so the two methods below index nodes_ with no
    // range check and rely on getting only values issued here. False marks the end of the list.
    bool EnumDevice(std::uint32_t index, std::uint32_t* devInst) override {
        if (index >= nodes_.size()) return false;
        *devInst = index;
        return true;
    }
    void ReadHardwareIds(std::uint32_t devInst, char* buffer, std::uint32_t size) override {
        const std::vector<char>& ids = nodes_[devInst].ids;
        // A list that does not fit leaves the buffer as the caller prepared it, with no partial
        // copy; one that fits gets no terminator added.
        if (ids.size() <= size) std::memcpy(buffer, ids.data(), ids.size());
    }
    bool GetStatus(std::uint32_t devInst, std::uint32_t* status, std::uint32_t* problem) override {
        const FuzzNode& node = nodes_[devInst];
        *status = node.status;
        *problem = node.problem;
        return node.statusOk;
    }

  private:
    // Borrowed: the vector must outlive the walk and stay unchanged while it runs.
    const std::vector<FuzzNode>& nodes_;
};

class FuzzDatabase : public DeviceDatabase {
  public:
    explicit FuzzDatabase(const std::vector<FuzzNode>& nodes) : nodes_(nodes) {}
    std::unique_ptr<InterfaceSet> OpenInterfaces(const Guid&) override { return nullptr; }
    std::unique_ptr<DeviceWalk> OpenDeviceWalk(const Guid&) override {
        return std::make_unique<FuzzWalk>(nodes_);
    }

  private:
    const std::vector<FuzzNode>& nodes_;
};

// Aborts on every call, so the status probe has to reach its answer without any driver request.
class NoIo : public KernelIo {
  public:
    OsHandle Open(const std::string&) override { std::abort(); }
    void Close(OsHandle) override { std::abort(); }
    IoResult Control(OsHandle, std::uint32_t, const void*, std::uint32_t, void*,
                     std::uint32_t) override {
        std::abort();
    }
    // The status walk has no request whose text a caller could show.
    std::string ErrorText(std::uint32_t) override { std::abort(); }
};

void CheckSplit(const std::uint8_t* data, std::size_t size) {
    // An exact-size heap copy: one byte too far is an ASan report.
    std::unique_ptr<char[]> buffer(new char[size == 0 ? 1 : size]);
    std::memcpy(buffer.get(), data, size);
    const std::vector<std::string> ids = SplitHardwareIds(buffer.get(), size);
    // Offset where the next string must start, taking exactly one zero between neighbours: for AB,
    // zero, CD, zero it goes 0, 3, 6.
    std::size_t used = 0;
    for (const std::string& id : ids) {
        if (id.empty() || id.find('\0') != std::string::npos) std::abort();
        if (std::memcmp(buffer.get() + used, id.data(), id.size()) != 0) std::abort();
        used += id.size() + 1;
    }
    // The last string may stop at the buffer's end without a zero, yet its step still counts one:
    // AB in 2 bytes gives 3, which is size + 1.
    if (used > size + 1) std::abort();
    for (const std::string& id : ids) {
        const std::string upper = ToUpperAscii(id);
        if (upper.size() != id.size()) std::abort();
        for (char c : upper) {
            if (c >= 'a' && c <= 'z') std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckSplit(data, size < kListSize ? size : kListSize);

    // Devices: a header byte (status bits, problem, whether the read works,
    // list length) then the list's bytes.
    std::vector<FuzzNode> nodes;
    std::size_t pos = 0;
    // Each record needs three fixed bytes before its list; a shorter tail is ignored, and so is
    // whatever follows the sixteenth node.
    while (pos + 3 <= size && nodes.size() < 16) {
        FuzzNode node;
        const std::uint8_t flags = data[pos];
        node.status = ((flags & 1) != 0 ? 0x2u : 0u) | ((flags & 2) != 0 ? 0x400u : 0u);
        // Bit 2 makes GetStatus report failure, though it still fills in both outputs.
        node.statusOk = (flags & 4) == 0;
        node.problem = data[pos + 1] % 40;
        std::size_t length = data[pos + 2] + ((flags & 8) != 0 ? 200u : 0u);
        pos += 3;
        // Cuts the list to the bytes left. The loop condition keeps pos at or below size here, so
        // the subtraction cannot wrap.
        if (length > size - pos) length = size - pos;
        node.ids.assign(data + pos, data + pos + length);
        pos += length;
        nodes.push_back(std::move(node));
    }

    // The node list is complete by now; the database and its walks only refer to it.
    FuzzDatabase db(nodes);
    NoIo io;
    VirtualClock clock;
    EmulatedProcessList processes(false);
    NoLogFiles files;
    DiagnosticLog log(clock, files);
    CDuvantDevice device({clock, io, db, processes}, log);
    const int loaded = device.IsDriverLoaded("USB\\VID_0D8C&PID_7A01", "MI_00");
    if (loaded != 0 && loaded != 1) std::abort();
    return 0;
}
