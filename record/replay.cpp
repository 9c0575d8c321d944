/*
 * Answers the program's kernel I/O, device database, process list and waits from a recorded run
 * instead of live devices. FromFile reads and indexes the text; the role objects behind io(),
 * devices(), processes() and clock() then build a key for a call and pass it to Next, which
 * compares it with the next recorded line. The roles share one position in the recording, so calls
 * must come in the recorded order across all of them. On a match the role spends the call's time
 * through TakeTime and hands back the recorded answer; the first mismatch sticks, and Finish
 * reports it or any calls left over.
 */
#include "record/replay.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "record/handle_paths.h"
#include "upgrade/process_check.h"

namespace tavrin {

namespace {

// A field that is missing or not a boolean counts as false, so an answer without "ok" is handled
// as a failed call.
bool Flag(const rec::Json& line, const char* field) {
    const auto value = line.find(field);
    return value != line.end() && value->is_boolean() && value->get<bool>();
}

std::string Text(const rec::Json& line, const char* field) {
    const auto value = line.find(field);
    return value != line.end() && value->is_string() ? value->get<std::string>() : std::string();
}

// Compares against StepText, so the reader and the writer share one spelling of each step. Text
// that matches none of them becomes EnumFailed, the same step GetDevicePath gives when Next has no
// answer.
InterfaceStep StepOf(const std::string& text) {
    for (InterfaceStep step :
         {InterfaceStep::Ok, InterfaceStep::EnumFailed, InterfaceStep::SizeFailed,
          InterfaceStep::AllocFailed, InterfaceStep::DetailFailed})
        if (text == rec::StepText(step)) return step;
    return InterfaceStep::EnumFailed;
}

std::string CallName(std::size_t index, const rec::CallLine& call) {
    return "call " + std::to_string(index + 1) + " (line " + std::to_string(call.lineNumber) + ")";
}

}  // namespace

// --- the roles ---------------------------------------------------------------------------

class Replay::Io : public KernelIo {
  public:
    explicit Io(Replay& replay) : replay_(replay) {}

    // A recorded failure and a call that does not match look the same to the program: both give
    // kInvalidHandle. Only Difference or Finish tells them apart.
    OsHandle Open(const std::string& path) override {
        const std::optional<rec::Json> recorded = replay_.Next(rec::OpenKey(path));
        if (!recorded) return kInvalidHandle;
        replay_.TakeTime(*recorded);
        if (!Flag(*recorded, "ok")) return kInvalidHandle;
        // The recording holds paths, not handles, so the numbers are made up here: 0x100, 0x104,
        // 0x108 and so on. The counter is atomic because Next has already released its lock by
        // now. The path must be stored before the handle is returned, since the keys of later
        // ioctls and of the close are built from it.
        const OsHandle handle = nextHandle_.fetch_add(4);
        paths_.Add(handle, path);
        return handle;
    }

    void Close(OsHandle handle) override {
        const std::optional<rec::Json> recorded = replay_.Next(rec::CloseKey(paths_.Take(handle)));
        if (recorded) replay_.TakeTime(*recorded);
    }

    IoResult Control(OsHandle handle, std::uint32_t code, const void* input,
                     std::uint32_t inputSize, void* output, std::uint32_t outputSize) override {
        // The key is built before anything is written to `output`, as the program may pass one
        // area for both input and output. A null input is recorded with length 0, whatever size
        // was passed with it.
        const std::optional<rec::Json> recorded = replay_.Next(
            rec::IoctlKey(paths_.Of(handle), code, static_cast<const std::uint8_t*>(input),
                          input != nullptr ? inputSize : 0, outputSize));
        IoResult result;
        if (!recorded) {
            result.error = kErrorDeviceNotConnected;
            return result;
        }
        replay_.TakeTime(*recorded);
        // the reader keeps "out" and "area" within "out_size", which matched
        // outputSize; "area" holds words the driver wrote past its count
        const rec::Bytes reply =
            rec::HexField(*recorded, recorded->contains("area") ? "area" : "out");
        // The copy goes by the length of the reply, not by "returned". With "returned" 0 and an
        // "area" of 8 bytes, 8 bytes are written while bytesReturned below stays 0, just as the
        // driver left it.
        if (!reply.empty() && output != nullptr && reply.size() <= outputSize)
            std::memcpy(output, reply.data(), reply.size());
        result.ok = Flag(*recorded, "ok");
        result.bytesReturned = rec::Number(*recorded, "returned");
        result.error = rec::Number(*recorded, "error");
        return result;
    }

    std::string ErrorText(std::uint32_t error) override {
        const std::optional<rec::Json> recorded = replay_.Next(rec::ErrorTextKey(error));
        if (!recorded) return std::string();
        replay_.TakeTime(*recorded);
        return Text(*recorded, "text");
    }

  private:
    Replay& replay_;
    HandlePaths paths_;
    std::atomic<OsHandle> nextHandle_{0x100};
};

namespace {

class ReplaySet : public InterfaceSet {
  public:
    ReplaySet(Replay& replay, std::uint32_t number) : replay_(replay), number_(number) {}
    // The end of a set is a recorded call of its own, so the moment the program destroys this
    // object is part of the order Next checks. The Replay must still be alive then.
    ~ReplaySet() override {
        const std::optional<rec::Json> recorded = replay_.Next(rec::InterfacesEndKey(number_));
        if (recorded) replay_.TakeTime(*recorded);
    }

    InterfaceStep GetDevicePath(std::uint32_t index, std::string* path) override {
        const std::optional<rec::Json> recorded = replay_.Next(rec::InterfaceKey(number_, index));
        if (!recorded) return InterfaceStep::EnumFailed;
        replay_.TakeTime(*recorded);
        const InterfaceStep step = StepOf(Text(*recorded, "step"));
        if (step == InterfaceStep::Ok) *path = Text(*recorded, "path");
        return step;
    }

  private:
    Replay& replay_;
    const std::uint32_t number_;
};

class ReplayWalk : public DeviceWalk {
  public:
    ReplayWalk(Replay& replay, std::uint32_t number) : replay_(replay), number_(number) {}
    // As with ReplaySet, destruction asks for a recorded line, so a walk must be released at the
    // same point of the run as when it was recorded.
    ~ReplayWalk() override {
        const std::optional<rec::Json> recorded = replay_.Next(rec::WalkEndKey(number_));
        if (recorded) replay_.TakeTime(*recorded);
    }

    // The dev_inst handed out here comes back as a key field of ReadHardwareIds and GetStatus, so
    // it has to be the recorded number. When this returns false, *devInst is left untouched.
    bool EnumDevice(std::uint32_t index, std::uint32_t* devInst) override {
        const std::optional<rec::Json> recorded = replay_.Next(rec::DeviceKey(number_, index));
        if (!recorded) return false;
        replay_.TakeTime(*recorded);
        if (!Flag(*recorded, "ok")) return false;
        *devInst = rec::Number(*recorded, "dev_inst");
        return true;
    }

    void ReadHardwareIds(std::uint32_t devInst, char* buffer, std::uint32_t size) override {
        const std::optional<rec::Json> recorded =
            replay_.Next(rec::HardwareIdsKey(number_, devInst, size));
        if (!recorded) return;
        replay_.TakeTime(*recorded);
        // the reader keeps "ids" within "size", which matched `size`
        const rec::Bytes ids = rec::HexField(*recorded, "ids");
        // With no bytes recorded the buffer stays as the caller filled it, which is how a
        // hardware-ID read that wrote nothing is replayed.
        if (!ids.empty() && ids.size() <= size) std::memcpy(buffer, ids.data(), ids.size());
    }

    bool GetStatus(std::uint32_t devInst, std::uint32_t* status, std::uint32_t* problem) override {
        const std::optional<rec::Json> recorded =
            replay_.Next(rec::NodeStatusKey(number_, devInst));
        if (!recorded) return false;
        replay_.TakeTime(*recorded);
        if (!Flag(*recorded, "ok")) return false;
        *status = rec::Number(*recorded, "status");
        *problem = rec::Number(*recorded, "problem");
        return true;
    }

  private:
    Replay& replay_;
    const std::uint32_t number_;
};

}  // namespace

class Replay::Devices : public DeviceDatabase {
  public:
    explicit Devices(Replay& replay) : replay_(replay) {}

    std::unique_ptr<InterfaceSet> OpenInterfaces(const Guid& cls) override {
        const std::optional<rec::Json> recorded = replay_.Next(rec::InterfacesKey(cls));
        if (!recorded) return nullptr;
        replay_.TakeTime(*recorded);
        if (!Flag(*recorded, "ok")) return nullptr;
        // The recorded number is passed on, not a fresh count, because the set's later lines carry
        // it in their keys.
        return std::make_unique<ReplaySet>(replay_, rec::Number(*recorded, "set"));
    }

    std::unique_ptr<DeviceWalk> OpenDeviceWalk(const Guid& cls) override {
        const std::optional<rec::Json> recorded = replay_.Next(rec::WalkKey(cls));
        if (!recorded) return nullptr;
        replay_.TakeTime(*recorded);
        if (!Flag(*recorded, "ok")) return nullptr;
        return std::make_unique<ReplayWalk>(replay_, rec::Number(*recorded, "walk"));
    }

  private:
    Replay& replay_;
};

class Replay::Processes : public ProcessList {
  public:
    explicit Processes(Replay& replay) : replay_(replay) {}

    // Only the answer was recorded: a host with the player running or without it.
    std::vector<std::string> RunningProcessImageNames() override {
        const std::optional<rec::Json> recorded = replay_.Next(rec::ProcessesKey());
        if (!recorded) return {};
        replay_.TakeTime(*recorded);
        // An answered call gives at least this one name; the empty list above is returned only
        // when Next had no answer.
        std::vector<std::string> names = {"System"};
        if (Flag(*recorded, "lumivox")) names.push_back(kMediaPlayerImage);
        return names;
    }

  private:
    Replay& replay_;
};

class Replay::ReplayClock : public Clock {
  public:
    ReplayClock(Replay& replay, Clock& base) : replay_(replay), base_(base) {}

    // The time of day is not part of a recording, so it comes from the base clock and takes up no
    // recorded call.
    LocalTime Now() override { return base_.Now(); }

    void Sleep(std::uint32_t ms) override {
        const rec::Json asked = rec::SleepKey(ms);
        const std::optional<rec::Json> recorded = replay_.Next(asked);
        // a poll the recording lacks (or a wait held without its time) takes its own length
        if (recorded) replay_.TakeTime(recorded->contains("us") ? *recorded : asked);
    }

  private:
    Replay& replay_;
    Clock& base_;
};

// --- the replay --------------------------------------------------------------------------

Replay::Replay(std::string text, rec::RecordingIndex index, Clock& clock, bool realTime)
    : text_(std::move(text)), index_(std::move(index)), baseClock_(clock), realTime_(realTime) {
    // Each role keeps a reference to this object, so the Replay must stay at one address and
    // outlive whatever uses the roles, including open interface sets and device walks.
    io_ = std::make_unique<Io>(*this);
    devices_ = std::make_unique<Devices>(*this);
    processes_ = std::make_unique<Processes>(*this);
    clock_ = std::make_unique<ReplayClock>(*this, clock);
}

// Defined here, where the nested role classes are complete, as deleting an object through a
// unique_ptr to its own class needs.
Replay::~Replay() = default;

std::unique_ptr<Replay> Replay::FromFile(const std::string& path, Clock& clock, bool realTime,
                                         std::string* error) {
    const std::string named = "'" + rec::Shown(path, 200) + "'";
    // A FIFO would wait for a writer for ever, a device hand out bytes without end.
    const std::filesystem::path file = std::filesystem::u8path(path);
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(file, failed);
    if (status.type() == std::filesystem::file_type::not_found || failed) {
        *error = "cannot read " + named;
        return nullptr;
    }
    if (!std::filesystem::is_regular_file(status)) {
        *error = named + " is not a regular file";
        return nullptr;
    }
    const auto tooLarge = [&] {
        *error = named + " is larger than a recording may be (" +
                 std::to_string(rec::kMaxRecordingBytes) + " bytes)";
        return nullptr;
    };
    // The size is checked before the text is allocated, so a file over the limit costs no memory.
    // A file of exactly kMaxRecordingBytes (268435456) is still accepted.
    const std::uintmax_t size = std::filesystem::file_size(file, failed);
    if (failed) {
        *error = "cannot read " + named;
        return nullptr;
    }
    if (size > rec::kMaxRecordingBytes) return tooLarge();

    // Read whole into one string of its size: the replay keeps this text and
    // where its calls lie, nothing more.
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (in) in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Also catches a file that shrank after its size was taken: a read that gets fewer bytes than
    // asked sets the fail bit.
    if (!in) {
        *error = "cannot read " + named;
        return nullptr;
    }
    if (in.peek() != std::ifstream::traits_type::eof()) return tooLarge();  // it grew meanwhile

    rec::RecordingIndex index;
    std::string why;
    if (!rec::IndexRecording(text, &index, &why)) {
        *error = named + " is not a recording: " + why;
        return nullptr;
    }
    // A file with nothing but blank lines can pass the check above, yet it has no call to answer.
    if (index.calls.empty()) {
        *error = named + " is not a recording: it holds no calls";
        return nullptr;
    }
    // The index holds offsets, not pointers, so it still fits the text after the string is moved.
    return std::make_unique<Replay>(std::move(text), std::move(index), clock, realTime);
}

// Empty when the recording ends with a whole line. A cut recording is still replayed up to the
// cut, so this is a note for the user and not an error.
std::string Replay::CutNote() const {
    if (index_.cutLine == 0) return std::string();
    return "replay: line " + std::to_string(index_.cutLine) +
           " of the recording is cut short (its writer ended in the middle of it); the recording "
           "ends with its " +
           std::to_string(index_.calls.size()) + " calls before it";
}

KernelIo& Replay::io() {
    return *io_;
}

DeviceDatabase& Replay::devices() {
    return *devices_;
}

ProcessList& Replay::processes() {
    return *processes_;
}

Clock& Replay::clock() {
    return *clock_;
}

std::optional<rec::Json> Replay::Next(const rec::Json& asked) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once a difference is set, further calls get no answer and cannot overwrite it, so the
    // message names the first place where the run left the recording and not what followed from
    // it.
    if (difference_) return std::nullopt;
    const std::size_t count = index_.calls.size();
    // With 12 recorded calls all answered, next_ is 12 and the message says that call 13 was
    // asked.
    if (next_ >= count) {
        difference_ =
            "replay: call " + std::to_string(next_ + 1) +
            " was asked, but the recording ends after " + std::to_string(count) + " calls" +
            (index_.cutLine != 0 ? " (cut short at line " + std::to_string(index_.cutLine) + ")"
                                 : std::string()) +
            "\n  asked:    " + rec::Describe(asked);
        return std::nullopt;
    }
    const rec::CallLine& call = index_.calls[next_];
    // Parsed anew for each call, so only the line in use is held as an object while the rest stays
    // plain text.
    rec::Json recorded = rec::ParseCall(text_, call);
    std::string difference;
    if (!rec::SameKey(recorded, asked, &difference)) {
        difference_ =
            "replay: " + CallName(next_, call) + " differs from the recording: " + difference +
            "\n  recorded: " + rec::Describe(recorded) + "\n  asked:    " + rec::Describe(asked);
        return std::nullopt;
    }
    // Moves on only after a match. On a difference next_ stays at the call that differed, which
    // keeps it equal to the number of calls answered.
    ++next_;
    return recorded;
}

// The roles call this after Next has returned and so without the mutex: a long wait in one thread
// does not hold up calls from others.
void Replay::TakeTime(const rec::Json& recorded) {
    const bool sleep = recorded.value("op", std::string()) == "sleep";
    // Outside real time only the program's own waits are passed on, to the base clock, and other
    // calls take no time. In real time the thread itself sleeps and the base clock is not asked to
    // wait.
    if (!realTime_) {
        if (sleep) baseClock_.Sleep(rec::Number(recorded, "ms"));
        return;
    }
    const auto us = recorded.find("us");
    // "us" is used when it is there. A sleep without it falls back to its length, so 250 ms
    // becomes 250000; the value is widened first because 32 bits would overflow from 4294968 ms
    // on. Other calls without "us" do not wait.
    std::uint64_t micros = 0;
    if (us != recorded.end() && us->is_number_unsigned())
        micros = us->get<std::uint64_t>();
    else if (sleep)
        micros = static_cast<std::uint64_t>(rec::Number(recorded, "ms")) * 1000;
    if (micros != 0) std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

// To be called once the program has closed its handles and released its sets and walks, as those
// ends are recorded calls too and would otherwise count as left over. *message is written only
// when the result is false.
bool Replay::Finish(std::string* message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (difference_) {
        *message = *difference_;
        return false;
    }
    const std::size_t count = index_.calls.size();
    // Stopping early is a failure as well: with 12 calls and next_ at 9, the message reports 3 of
    // 12 left over, from call 10.
    if (next_ < count) {
        const rec::CallLine& call = index_.calls[next_];
        *message = "replay: the run ended with " + std::to_string(count - next_) + " of " +
                   std::to_string(count) + " recorded calls left over, from " +
                   CallName(next_, call) + ": " + rec::Describe(rec::ParseCall(text_, call));
        return false;
    }
    return true;
}

// Returns a copy made under the lock, so the caller can keep it while other threads go on asking.
std::optional<std::string> Replay::Difference() {
    std::lock_guard<std::mutex> lock(mutex_);
    return difference_;
}

std::size_t Replay::CallsAnswered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_;
}

}  // namespace tavrin
