// Scripted stand-ins for the device seam. ScriptedKernelIo takes an ordered
// list of the calls a test expects (open, request, close), each with the
// answer to give; a call that differs from the script is a test failure that
// prints both buffers in hex. ScriptedDeviceDatabase serves a fixed list of
// interfaces and devices and records what was asked of it.
//
// Both keep to the rules of platform/kernel_io.h and platform/device_db.h,
// and go to their edges on purpose: a scripted answer may write reply bytes
// beyond the count it reports, or into the area of a failed request, which
// the contract allows and the device code must not take for an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/device_db.h"
#include "platform/kernel_io.h"

namespace tavrin {

using Bytes = std::vector<std::uint8_t>;

// "01 7a ff" (lower case, one blank between bytes); empty for no bytes.
std::string ToHex(const void* data, std::size_t size);
std::string ToHex(const Bytes& bytes);
// Parses hex digits in pairs; blanks are skipped. Fails the test on bad input.
Bytes FromHex(const std::string& hex);

// One expected call and its answer.
struct ScriptedCall {
    enum class Kind { Open, Close, Control };

    Kind kind = Kind::Control;
    std::string path;                  // Open
    OsHandle handle = kInvalidHandle;  // Open: the result; Close, Control: expected handle
    std::uint32_t code = 0;            // Control
    Bytes input;                       // Control: expected input bytes
    std::uint32_t outputSize = 0;      // Control: expected reply area size

    // The answer of a Control.
    bool ok = true;
    Bytes reply;                                 // written to the reply area (clipped to its size)
    std::optional<std::uint32_t> bytesReturned;  // default: the bytes written
    std::uint32_t error = 0;

    // Succeeds, writing `bytes` and reporting them all as returned.
    ScriptedCall& Answer(Bytes bytes);
    // Succeeds, writing `bytes` but reporting `count` returned.
    ScriptedCall& Answer(Bytes bytes, std::uint32_t count);
    // Fails with `errorCode`, writing nothing (or `written`).
    ScriptedCall& Fail(std::uint32_t errorCode, Bytes written = {});
};

// What one Control call looked like when it was made.
struct ControlRecord {
    OsHandle handle = kInvalidHandle;
    std::uint32_t code = 0;
    Bytes input;
    Bytes outputOnEntry;  // the reply area's content as the caller handed it over
};

class ScriptedKernelIo : public KernelIo {
  public:
    ScriptedKernelIo();
    // Fails the test when expected calls were not made or handles are left open.
    ~ScriptedKernelIo() override;

    void ExpectOpen(const std::string& path, OsHandle result);
    void ExpectClose(OsHandle handle);
    // The returned step stays valid while the script lives; chain an answer.
    ScriptedCall& ExpectControl(OsHandle handle, std::uint32_t code, Bytes input,
                                std::uint32_t outputSize);

    void SetErrorText(std::uint32_t error, std::string text);
    // Called at each Close, before it is checked against the script.
    std::function<void(OsHandle)> onClose;
    // Error texts asked for so far (a recording keeps each such question).
    std::size_t ErrorTextQuestions() const { return errorTextQuestions_; }

    // Drops expected calls not yet made, without failing (for set-up scripts).
    void ClearScript();
    std::size_t PendingCalls() const { return script_.size(); }

    const std::vector<ControlRecord>& Controls() const { return controls_; }
    void ClearRecords() { controls_.clear(); }
    // Handles opened through this object and not closed yet.
    const std::set<OsHandle>& OpenHandles() const { return openHandles_; }

    OsHandle Open(const std::string& path) override;
    void Close(OsHandle handle) override;
    IoResult Control(OsHandle handle, std::uint32_t code, const void* input,
                     std::uint32_t inputSize, void* output, std::uint32_t outputSize) override;
    std::string ErrorText(std::uint32_t error) override;

  private:
    // The next expected call, or null (and a test failure) when the script is
    // exhausted.
    std::optional<ScriptedCall> Next(const std::string& actual);

    std::deque<ScriptedCall> script_;
    std::size_t callNumber_ = 0;
    std::vector<ControlRecord> controls_;
    std::set<OsHandle> openHandles_;
    std::map<std::uint32_t, std::string> errorTexts_;
    std::size_t errorTextQuestions_ = 0;
};

struct ScriptedInterface {
    InterfaceStep step = InterfaceStep::Ok;  // what reading this index gives
    std::string path;
};

struct ScriptedDevice {
    std::uint32_t devInst = 0;
    std::string hardwareIds;  // raw bytes of the list; longer than the buffer: not read
    bool statusOk = true;
    std::uint32_t status = 0;
    std::uint32_t problem = 0;
};

// A multi-string: each string with its zero, then the ending zero.
std::string MultiString(const std::vector<std::string>& strings);

bool SameGuid(const Guid& a, const Guid& b);

class ScriptedDeviceDatabase : public DeviceDatabase {
  public:
    // Interface discovery.
    bool interfacesAvailable = true;
    std::vector<ScriptedInterface> interfaces;  // past the end: EnumFailed

    // Probe walk.
    bool walkAvailable = true;
    std::vector<ScriptedDevice> devices;

    // What was asked.
    std::vector<Guid> interfaceClasses;
    std::vector<std::uint32_t> interfaceIndices;
    int liveInterfaceSets = 0;
    std::vector<Guid> walkClasses;
    int liveWalks = 0;
    std::vector<std::uint32_t> statusReads;  // devInst of each status read

    std::unique_ptr<InterfaceSet> OpenInterfaces(const Guid& cls) override;
    std::unique_ptr<DeviceWalk> OpenDeviceWalk(const Guid& cls) override;
};

}  // namespace tavrin
