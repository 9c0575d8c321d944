/*
 * Plays back a fixed list of kernel calls and a fixed set of devices in place of the real ones,
 * and fails the test where the code under test departs from the list. The Expect methods append
 * steps to one queue; Open, Close and Control describe the call they got, take the front step
 * through Next, compare the two and answer from the step. A step is used up even when it does not
 * match, so later calls are compared with later steps. The device database hands out sets and
 * walks that refer back to it, so it must outlive them.
 */
#include "support/scripted_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>

namespace tavrin {

// With a size of zero the pointer is never read, so the null data() an empty vector may give is
// fine.
std::string ToHex(const void* data, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (i != 0) text.push_back(' ');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0xF]);
    }
    return text;
}

std::string ToHex(const Bytes& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

// `high` holds the first digit of a pair, or -1 between pairs. Blanks do not end a pair, so "7 a"
// also reads as 0x7a. A bad digit discards what was parsed so far; an odd last digit is dropped
// and the full bytes before it are returned.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    int high = -1;
    for (char c : hex) {
        if (c == ' ') continue;
        int value = -1;
        if (c >= '0' && c <= '9') value = c - '0';
        if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
        if (value < 0) {
            ADD_FAILURE() << "bad hex digit '" << c << "' in: " << hex;
            return {};
        }
        if (high < 0) {
            high = value;
        } else {
            // For "7a", high is 7 and value is 10, giving 7 * 16 + 10 = 122.
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    if (high >= 0) ADD_FAILURE() << "odd number of hex digits in: " << hex;
    return bytes;
}

// Sets the whole answer again, so it also replaces an earlier Fail on the same step. With no count
// stored, Control reports the bytes that fitted the reply area.
ScriptedCall& ScriptedCall::Answer(Bytes bytes) {
    ok = true;
    reply = std::move(bytes);
    bytesReturned.reset();
    error = 0;
    return *this;
}

// The count is stored after the other overload has run, because that one clears it. Three bytes
// with a count of 2 put three bytes into a large enough area but report two.
ScriptedCall& ScriptedCall::Answer(Bytes bytes, std::uint32_t count) {
    Answer(std::move(bytes));
    bytesReturned = count;
    return *this;
}

// The count stays 0 even when `written` has bytes; Control still copies them to the reply area.
ScriptedCall& ScriptedCall::Fail(std::uint32_t errorCode, Bytes written) {
    ok = false;
    reply = std::move(written);
    bytesReturned = 0;
    error = errorCode;
    return *this;
}

namespace {

// Used for both the expected and the actual call, so the two lines of a failure message compare
// directly. An Open's handle is left out, since it is the result and not part of the request.
std::string Describe(const ScriptedCall& call) {
    std::ostringstream text;
    switch (call.kind) {
        case ScriptedCall::Kind::Open:
            text << "Open(\"" << call.path << "\")";
            break;
        case ScriptedCall::Kind::Close:
            text << "Close(" << call.handle << ")";
            break;
        case ScriptedCall::Kind::Control:
            text << "Control(handle " << call.handle << ", code 0x" << std::hex << call.code
                 << std::dec << ", output " << call.outputSize << " bytes)\n    input ("
                 << call.input.size() << " bytes): " << ToHex(call.input);
            break;
    }
    return text.str();
}

// The first offset where the two differ, or the shorter length.
std::size_t FirstDifference(const Bytes& a, const Bytes& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) return i;
    }
    return common;
}

}  // namespace

ScriptedKernelIo::ScriptedKernelIo() = default;

ScriptedKernelIo::~ScriptedKernelIo() {
    for (const ScriptedCall& call : script_) {
        ADD_FAILURE() << "expected call never made: " << Describe(call);
    }
    for (OsHandle handle : openHandles_) ADD_FAILURE() << "handle " << handle << " never closed";
}

void ScriptedKernelIo::ExpectOpen(const std::string& path, OsHandle result) {
    ScriptedCall call;
    call.kind = ScriptedCall::Kind::Open;
    call.path = path;
    call.handle = result;
    script_.push_back(std::move(call));
}

void ScriptedKernelIo::ExpectClose(OsHandle handle) {
    ScriptedCall call;
    call.kind = ScriptedCall::Kind::Close;
    call.handle = handle;
    script_.push_back(std::move(call));
}

// The reference survives later Expect calls because a deque does not move its elements when it
// grows at the end. It dies when the step is used up or the script is cleared. A step with no
// chained answer succeeds with zero bytes.
ScriptedCall& ScriptedKernelIo::ExpectControl(OsHandle handle, std::uint32_t code, Bytes input,
                                              std::uint32_t outputSize) {
    ScriptedCall call;
    call.kind = ScriptedCall::Kind::Control;
    call.handle = handle;
    call.code = code;
    call.input = std::move(input);
    call.outputSize = outputSize;
    script_.push_back(std::move(call));
    return script_.back();
}

void ScriptedKernelIo::SetErrorText(std::uint32_t error, std::string text) {
    errorTexts_[error] = std::move(text);
}

// Handles already open stay on record, so the destructor still wants them closed, and call numbers
// run on.
void ScriptedKernelIo::ClearScript() {
    script_.clear();
}

std::optional<ScriptedCall> ScriptedKernelIo::Next(const std::string& actual) {
    ++callNumber_;
    if (script_.empty()) {
        ADD_FAILURE() << "call #" << callNumber_ << " not in the script: " << actual;
        return std::nullopt;
    }
    // Moved out before the pop, which destroys the element.
    ScriptedCall call = std::move(script_.front());
    script_.pop_front();
    return call;
}

OsHandle ScriptedKernelIo::Open(const std::string& path) {
    ScriptedCall actual;
    actual.kind = ScriptedCall::Kind::Open;
    actual.path = path;
    const std::optional<ScriptedCall> expected = Next(Describe(actual));
    if (!expected) return kInvalidHandle;
    if (expected->kind != ScriptedCall::Kind::Open || expected->path != path) {
        ADD_FAILURE() << "call #" << callNumber_ << "\n  expected: " << Describe(*expected)
                      << "\n  actual:   " << Describe(actual);
        return kInvalidHandle;
    }
    // A scripted failure to open leaves nothing that would have to be closed.
    if (expected->handle != kInvalidHandle) openHandles_.insert(expected->handle);
    return expected->handle;
}

void ScriptedKernelIo::Close(OsHandle handle) {
    ScriptedCall actual;
    actual.kind = ScriptedCall::Kind::Close;
    actual.handle = handle;
    if (onClose) onClose(handle);
    // Done before the script check, so a close that differs from the script is not reported again
    // as a leaked handle.
    if (openHandles_.erase(handle) == 0) {
        ADD_FAILURE() << "Close(" << handle << ") of a handle that is not open";
    }
    const std::optional<ScriptedCall> expected = Next(Describe(actual));
    if (!expected) return;
    if (expected->kind != ScriptedCall::Kind::Close || expected->handle != handle) {
        ADD_FAILURE() << "call #" << callNumber_ << "\n  expected: " << Describe(*expected)
                      << "\n  actual:   " << Describe(actual);
    }
}

IoResult ScriptedKernelIo::Control(OsHandle handle, std::uint32_t code, const void* input,
                                   std::uint32_t inputSize, void* output,
                                   std::uint32_t outputSize) {
    ScriptedCall actual;
    actual.kind = ScriptedCall::Kind::Control;
    actual.handle = handle;
    actual.code = code;
    const auto* in = static_cast<const std::uint8_t*>(input);
    if (in != nullptr) actual.input.assign(in, in + inputSize);
    actual.outputSize = outputSize;

    // Recorded before the script is consulted, so unexpected calls are kept too, and before the
    // reply overwrites the caller's area.
    ControlRecord record;
    record.handle = handle;
    record.code = code;
    record.input = actual.input;
    auto* out = static_cast<std::uint8_t*>(output);
    if (out != nullptr) record.outputOnEntry.assign(out, out + outputSize);
    controls_.push_back(record);

    const std::optional<ScriptedCall> expected = Next(Describe(actual));
    if (!expected) return IoResult{false, 0, kErrorInvalidFunction};
    if (expected->kind != ScriptedCall::Kind::Control || expected->handle != handle ||
        expected->code != code || expected->input != actual.input ||
        expected->outputSize != outputSize) {
        std::ostringstream text;
        text << "call #" << callNumber_ << "\n  expected: " << Describe(*expected)
             << "\n  actual:   " << Describe(actual);
        if (expected->kind == ScriptedCall::Kind::Control && expected->input != actual.input) {
            text << "\n  inputs first differ at offset "
                 << FirstDifference(expected->input, actual.input);
        }
        // Unlike Open, a mismatch does not stop here: the step's answer is still given.
        ADD_FAILURE() << text.str();
    }

    // A 12-byte reply to an 8-byte area is cut to 8, and 8 is reported unless the step sets its
    // own count.
    const std::size_t written = std::min<std::size_t>(expected->reply.size(), outputSize);
    if (out != nullptr && written != 0) std::memcpy(out, expected->reply.data(), written);
    IoResult result;
    result.ok = expected->ok;
    result.error = expected->ok ? kErrorSuccess : expected->error;
    result.bytesReturned = expected->bytesReturned.value_or(static_cast<std::uint32_t>(written));
    return result;
}

std::string ScriptedKernelIo::ErrorText(std::uint32_t error) {
    ++errorTextQuestions_;
    const auto found = errorTexts_.find(error);
    return found == errorTexts_.end() ? std::string() : found->second;
}

// {"a", "b"} becomes five bytes: a, 0, b, 0, 0. An empty list gives a single zero.
std::string MultiString(const std::vector<std::string>& strings) {
    std::string list;
    for (const std::string& s : strings) {
        list += s;
        list.push_back('\0');
    }
    list.push_back('\0');
    return list;
}

bool SameGuid(const Guid& a, const Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

namespace {

class ScriptedInterfaceSet : public InterfaceSet {
  public:
    explicit ScriptedInterfaceSet(ScriptedDeviceDatabase& db) : db_(db) { ++db_.liveInterfaceSets; }
    ~ScriptedInterfaceSet() override { --db_.liveInterfaceSets; }

    InterfaceStep GetDevicePath(std::uint32_t index, std::string* path) override {
        // Noted before the range check, so a full enumeration of two interfaces leaves 0, 1, 2.
        db_.interfaceIndices.push_back(index);
        if (index >= db_.interfaces.size()) return InterfaceStep::EnumFailed;
        const ScriptedInterface& entry = db_.interfaces[index];
        if (entry.step == InterfaceStep::Ok) *path = entry.path;
        return entry.step;
    }

  private:
    ScriptedDeviceDatabase& db_;
};

class ScriptedDeviceWalk : public DeviceWalk {
  public:
    explicit ScriptedDeviceWalk(ScriptedDeviceDatabase& db) : db_(db) { ++db_.liveWalks; }
    ~ScriptedDeviceWalk() override { --db_.liveWalks; }

    bool EnumDevice(std::uint32_t index, std::uint32_t* devInst) override {
        if (index >= db_.devices.size()) return false;
        *devInst = db_.devices[index].devInst;
        return true;
    }

    // Copies the whole list or nothing, leaving the buffer as it was for an unknown device or a
    // list that is too long. No zero is added, so the list must bring its own endings, as
    // MultiString makes them.
    void ReadHardwareIds(std::uint32_t devInst, char* buffer, std::uint32_t size) override {
        const ScriptedDevice* device = Find(devInst);
        if (device == nullptr || device->hardwareIds.size() > size) return;
        std::memcpy(buffer, device->hardwareIds.data(), device->hardwareIds.size());
    }

    bool GetStatus(std::uint32_t devInst, std::uint32_t* status, std::uint32_t* problem) override {
        db_.statusReads.push_back(devInst);
        const ScriptedDevice* device = Find(devInst);
        if (device == nullptr || !device->statusOk) return false;
        *status = device->status;
        *problem = device->problem;
        return true;
    }

  private:
    // The first match wins when two devices share a devInst. The pointer is good until the device
    // list changes.
    const ScriptedDevice* Find(std::uint32_t devInst) const {
        for (const ScriptedDevice& device : db_.devices) {
            if (device.devInst == devInst) return &device;
        }
        return nullptr;
    }

    ScriptedDeviceDatabase& db_;
};

}  // namespace

// The class is recorded even when opening fails, and does not filter: any class gets the same
// list.
std::unique_ptr<InterfaceSet> ScriptedDeviceDatabase::OpenInterfaces(const Guid& cls) {
    interfaceClasses.push_back(cls);
    if (!interfacesAvailable) return nullptr;
    return std::make_unique<ScriptedInterfaceSet>(*this);
}

std::unique_ptr<DeviceWalk> ScriptedDeviceDatabase::OpenDeviceWalk(const Guid& cls) {
    walkClasses.push_back(cls);
    if (!walkAvailable) return nullptr;
    return std::make_unique<ScriptedDeviceWalk>(*this);
}

}  // namespace tavrin
