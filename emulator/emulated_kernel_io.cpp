/*
 * Plays the driver side of open, close and control calls. A control call checks the handle and the
 * buffers, passes through Dispatch to the handler for the opened target, and comes back as an
 * Outcome: an error code, or reply bytes with a reported count. Only Control writes the caller's
 * memory; the handlers see just the size of the reply area and check it before they ask the device
 * for anything, so a request refused for lack of room leaves the device alone. The private
 * handlers expect the shared mutex to be held already.
 */
#include "emulator/emulated_kernel_io.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "emulator/driver_codes.h"
#include "emulator/emulated_errors.h"
#include "record/recording_format.h"

namespace tavrin {

using namespace emu;

namespace {

constexpr std::uint32_t kAuxValue = 0x0100;  // the hardware revision, REV_0100
constexpr char kInfoText[] = "Korvane Tavrin USB Audio";
constexpr std::uint32_t kOtherMakerStatus = 1;  // another device's answer to the filter query

}  // namespace

EmulatedKernelIo::EmulatedKernelIo(const Scenario& scenario, TavrinDevice& device, Trace& trace,
                                   std::mutex& mutex)
    : filters_(RenderFilters(scenario)),
      legacy_(HasLegacyDevice(scenario)),
      latencyUs_(scenario.latencyUs),
      setReturned_(scenario.setReturned),
      setUnwritten_(scenario.setUnwritten),
      device_(device),
      trace_(trace),
      mutex_(mutex) {}

OsHandle EmulatedKernelIo::Open(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool driverUp = device_.State() == DriverState::Loaded;
    // Legacy and index 0 suit the first branch below; a matching filter overwrites both. The
    // generation is noted now so that Dispatch can later tell a handle that predates a driver
    // reload.
    OpenFile file{path, Target::Legacy, 0, device_.Generation()};
    bool found = false;
    if (legacy_ && SamePath(path, kLegacyDevicePath)) {
        found = driverUp;
    } else {
        for (const RenderFilter& filter : filters_) {
            if (!SamePath(path, filter.path)) continue;
            found = !filter.tavrin || driverUp;
            file.target = filter.tavrin ? Target::TavrinFilter : Target::OtherFilter;
            file.index = filter.index;
            break;
        }
    }
    // Failed opens are traced as well, so this comes before the early return.
    trace_.Open(path, found);
    if (!found) return kInvalidHandle;
    // no sharing rules: a second open of the same device succeeds
    OsHandle handle = nextHandle_;
    // The number only grows, so a closed handle is not given out again and a late call on it finds
    // no entry: 0x100, 0x104, 0x108 and so on.
    nextHandle_ += 4;  // handle values are multiples of 4, as the kernel's are
    handles_.emplace(handle, std::move(file));
    return handle;
}

void EmulatedKernelIo::Close(OsHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handles_.find(handle);
    // An unknown or already closed handle is ignored and leaves no trace line.
    if (it == handles_.end()) return;
    trace_.Close(it->second.path);
    handles_.erase(it);
}

IoResult EmulatedKernelIo::Control(OsHandle handle, std::uint32_t code, const void* input,
                                   std::uint32_t inputSize, void* output,
                                   std::uint32_t outputSize) {
    // The delay comes before the lock, so other threads can use the device while this one sleeps.
    if (latencyUs_ != 0) std::this_thread::sleep_for(std::chrono::microseconds(latencyUs_));

    // The input is copied first: one buffer may be both areas (KernelIo::Control).
    std::vector<std::uint8_t> in;
    // A null input with a nonzero size leaves the copy empty here and is refused further down,
    // where the refusal still gets its trace line.
    if (input != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(input);
        in.assign(bytes, bytes + inputSize);
    }

    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handles_.find(handle);
    Outcome outcome;
    // The handle is judged first, so a bad handle together with bad buffers reports the handle.
    if (it == handles_.end()) {
        outcome = Fail(kErrorInvalidHandle);
    } else if ((input == nullptr && inputSize != 0) || (output == nullptr && outputSize != 0)) {
        outcome = Fail(kErrorInvalidParameter);
    } else {
        outcome = Dispatch(it->second, code, in, outputSize);
    }
    std::uint32_t changed = 0;
    if (outcome.ok && !outcome.reply.empty()) {
        // Has to run before the copy below: it is given the caller's old bytes and the reply, and
        // after the copy the two would be the same.
        changed = rec::ChangedExtent(static_cast<const std::uint8_t*>(output),
                                     outcome.reply.data(),
                                     static_cast<std::uint32_t>(outcome.reply.size()));
        // The reply fits because each handler that returns one has compared outputSize with the
        // reply's size, and a null output with a nonzero size was refused above. A new handler
        // must make the same check.
        std::memcpy(output, outcome.reply.data(), outcome.reply.size());
    }
    // The trace holds what the caller was told it got, the reported bytes,
    // and the words a SET wrote past them, as a recording does.
    trace_.Control(it == handles_.end() ? std::string() : it->second.path, code, in.data(),
                   in.size(), outputSize, outcome.ok, outcome.error, outcome.reply.data(),
                   outcome.returned, changed);

    IoResult result;
    result.ok = outcome.ok;
    // Can be lower than the number of bytes just copied, because SetAnswer may reduce the count
    // without shortening the reply.
    result.bytesReturned = outcome.returned;
    result.error = outcome.error;
    return result;
}

std::string EmulatedKernelIo::ErrorText(std::uint32_t error) {
    return EmulatedErrorText(error);
}

std::size_t EmulatedKernelIo::OpenHandleCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handles_.size();
}

// The reply stays empty and the count zero, so after a failure Control leaves the caller's area
// untouched.
EmulatedKernelIo::Outcome EmulatedKernelIo::Fail(std::uint32_t error) {
    Outcome outcome;
    outcome.error = error;
    return outcome;
}

EmulatedKernelIo::Outcome EmulatedKernelIo::Reply(std::vector<std::uint8_t> bytes) {
    Outcome outcome;
    outcome.ok = true;
    // Must be read before the move on the next line takes the bytes away.
    outcome.returned = static_cast<std::uint32_t>(bytes.size());
    outcome.reply = std::move(bytes);
    return outcome;
}

EmulatedKernelIo::Outcome EmulatedKernelIo::SetAnswer(bool unwritten, Outcome outcome) const {
    // A kernel-streaming filter writes a SET's words straight into the
    // caller's area and reports what byte count it likes, or none.
    if (!outcome.ok) return outcome;
    // Takes precedence over setReturned_: the request still succeeds, but nothing is copied and
    // zero bytes are reported.
    if (unwritten) {
        outcome.reply.clear();
        outcome.returned = 0;
    } else if (setReturned_) {
        // Caps the reported count alone; the reply is still copied whole. For an 8-byte reply, a
        // setting of 4 reports 4, 0 reports 0, and 100 reports 8.
        outcome.returned = std::min(*setReturned_, outcome.returned);
    }
    return outcome;
}

// A data or completion request's answer: its status word, or a failure.
EmulatedKernelIo::Outcome EmulatedKernelIo::StatusAnswer(const StatusReply& answer) {
    // Only a missing answer fails the request. The status word is not examined, so a status that
    // tells of trouble still travels in a successful reply.
    if (!answer.ok) return Fail(kErrorGenFailure);
    std::vector<std::uint8_t> reply(kStatusReplySize, 0);
    WriteLe32(&reply[0], answer.status);
    return Reply(std::move(reply));
}

EmulatedKernelIo::Outcome EmulatedKernelIo::Dispatch(const OpenFile& file, std::uint32_t code,
                                                     const std::vector<std::uint8_t>& input,
                                                     std::uint32_t outputSize) {
    // Comes before the driver check because other makers' filters do not depend on the Tavrin's
    // driver and keep answering while it is away.
    if (file.target == Target::OtherFilter) return OtherFilter(file.index, code, input, outputSize);

    // a handle from before the driver went away stays dead after it is back
    if (file.generation != device_.Generation() || device_.State() != DriverState::Loaded)
        return Fail(kErrorDeviceNotConnected);

    if (file.target == Target::Legacy) return Legacy(code, input, outputSize);
    if (code == kIoctlKsProperty) return TavrinProperty(input, outputSize);
    // the filter takes the legacy abort too: the program sends it on either transport
    if (code == kIoctlAbort) return AbortRequest(outputSize);
    return Fail(kErrorInvalidFunction);
}

EmulatedKernelIo::Outcome EmulatedKernelIo::Legacy(std::uint32_t code,
                                                   const std::vector<std::uint8_t>& input,
                                                   std::uint32_t outputSize) {
    switch (code) {
        case kIoctlInfo:
            return LegacyInfo(input, outputSize);
        case kIoctlStart:
            // The start request needs one 32-bit word, the code size, at offset 0; anything after
            // it is ignored.
            if (input.size() < 4) return Fail(kErrorInsufficientBuffer);
            return StartRequest(ReadLe32(input.data()), outputSize);
        case kIoctlStop:
            return CompleteRequest(outputSize);
        case kIoctlData:
            // The whole input is payload here, whereas the property form in TavrinProperty carries
            // a length word and may be padded.
            return DataRequest(input.data(), input.size(), outputSize);
        case kIoctlAbort:
            return AbortRequest(outputSize);
        default:
            return Fail(kErrorInvalidFunction);
    }
}

EmulatedKernelIo::Outcome EmulatedKernelIo::TavrinProperty(const std::vector<std::uint8_t>& input,
                                                           std::uint32_t outputSize) {
    if (input.size() < kKsHeaderSize) return Fail(kErrorInsufficientBuffer);
    const std::uint32_t id = ReadLe32(&input[kKsIdOffset]);
    const std::uint32_t flags = ReadLe32(&input[kKsFlagsOffset]);

    if (SameSet(input.data(), kDeviceInfoSet)) {
        // The flags are compared as a whole word, so a GET with a further bit set is refused.
        if (id != kDeviceInfoId || flags != kKsGet) return Fail(kErrorInvalidFunction);
        return AvStreamInfo(outputSize);
    }
    // Either upgrade set leads to the same device calls; which one was used is not passed on.
    if (!SameSet(input.data(), kUpgradeType0Set) && !SameSet(input.data(), kUpgradeType1Set))
        return Fail(kErrorInvalidFunction);
    if (flags != kKsSet) return Fail(kErrorInvalidFunction);
    switch (id) {
        case kUpgradeStartId:
            if (input.size() < kAvStartRequestSize) return Fail(kErrorInsufficientBuffer);
            // The device has handled the start by the time SetAnswer runs, so an unwritten answer
            // hides the status words but does not undo the start.
            return SetAnswer(setUnwritten_.start,
                             StartRequest(ReadLe32(&input[kKsHeaderSize]), outputSize));
        case kUpgradeStopId:
            return SetAnswer(setUnwritten_.stop, CompleteRequest(outputSize));
        case kUpgradeDataId: {
            if (input.size() < kAvDataHeadSize) return Fail(kErrorInsufficientBuffer);
            // The size check above keeps the subtraction below from wrapping around. If 64 bytes
            // follow the head, a length of 60 passes and the last 4 bytes are ignored, while 65 is
            // refused.
            const std::uint32_t length = ReadLe32(&input[kKsHeaderSize]);
            // the length must lie within the request; padding after it is allowed
            if (length > input.size() - kAvDataHeadSize) return Fail(kErrorInvalidParameter);
            return SetAnswer(setUnwritten_.data,
                             DataRequest(&input[kAvDataHeadSize], length, outputSize));
        }
        default:
            return Fail(kErrorInvalidFunction);
    }
}

EmulatedKernelIo::Outcome EmulatedKernelIo::OtherFilter(std::uint32_t index, std::uint32_t code,
                                                        const std::vector<std::uint8_t>& input,
                                                        std::uint32_t outputSize) {
    // Another maker's filter knows nothing of the Tavrin's sets; every second
    // one happens to have an information property of its own that answers
    // with a nonzero first word.
    const bool infoQuery = code == kIoctlKsProperty && input.size() >= kKsHeaderSize &&
                           SameSet(input.data(), kDeviceInfoSet) &&
                           ReadLe32(&input[kKsIdOffset]) == kDeviceInfoId &&
                           ReadLe32(&input[kKsFlagsOffset]) == kKsGet;
    // Filters 1, 3, 5 answer the query and 0, 2, 4 refuse it, so a scenario with two other filters
    // covers both cases.
    if (!infoQuery || index % 2 == 0) return Fail(kErrorInvalidFunction);
    if (outputSize < kAvInfoReplySize) return Fail(kErrorInsufficientBuffer);
    std::vector<std::uint8_t> reply(kAvInfoReplySize, 0);
    WriteLe32(&reply[0], kOtherMakerStatus);
    WriteLe16(&reply[kAvInfoProductIdOffset], 0x0014);
    return Reply(std::move(reply));
}

EmulatedKernelIo::Outcome EmulatedKernelIo::LegacyInfo(const std::vector<std::uint8_t>& input,
                                                       std::uint32_t outputSize) {
    // The input must be as long as the reply, but its contents are not read.
    if (input.size() < kLegacyInfoSize || outputSize < kLegacyInfoSize)
        return Fail(kErrorInsufficientBuffer);
    if (!device_.Info()) return Fail(kErrorGenFailure);
    std::vector<std::uint8_t> reply(kLegacyInfoSize, 0);
    WriteLe32(&reply[0], static_cast<std::uint32_t>(kLegacyInfoSize));
    WriteLe32(&reply[8], static_cast<std::uint32_t>(kLegacyInfoSize - 16));
    WriteLe32(&reply[kLegacyProductOffset], device_.ProductId());
    WriteLe32(&reply[kLegacyFirmwareOffset], device_.FirmwareVersion());
    WriteLe32(&reply[kLegacyAuxOffset], kAuxValue);
    // sizeof counts the closing zero, so the text arrives terminated: 24 characters, 25 bytes.
    std::memcpy(&reply[kLegacyTextOffset], kInfoText, sizeof kInfoText);
    return Reply(std::move(reply));
}

EmulatedKernelIo::Outcome EmulatedKernelIo::AvStreamInfo(std::uint32_t outputSize) {
    if (outputSize < kAvInfoReplySize) return Fail(kErrorInsufficientBuffer);
    if (!device_.Info()) return Fail(kErrorGenFailure);
    std::vector<std::uint8_t> reply(kAvInfoReplySize, 0);
    WriteLe32(&reply[0], device_.InfoStatus());
    // The product number takes 16 bits in this reply but a full 32-bit word in the legacy one.
    WriteLe16(&reply[kAvInfoProductIdOffset], device_.ProductId());
    WriteLe32(&reply[kAvInfoFirmwareVersionOffset], device_.FirmwareVersion());
    return Reply(std::move(reply));
}

EmulatedKernelIo::Outcome EmulatedKernelIo::StartRequest(std::uint32_t codeSize,
                                                         std::uint32_t outputSize) {
    // Checked before the device is told to start; otherwise an upgrade could begin whose status
    // words the caller has no room to receive.
    if (outputSize < kStartReplySize) return Fail(kErrorInsufficientBuffer);
    StartReply start = device_.Start(codeSize);
    if (!start.ok) return Fail(kErrorGenFailure);
    std::vector<std::uint8_t> reply(kStartReplySize, 0);
    WriteLe32(&reply[0], start.status0);
    WriteLe32(&reply[4], start.status1);
    return Reply(std::move(reply));
}

EmulatedKernelIo::Outcome EmulatedKernelIo::DataRequest(const std::uint8_t* bytes, std::size_t size,
                                                        std::uint32_t outputSize) {
    if (outputSize < kStatusReplySize) return Fail(kErrorInsufficientBuffer);
    return StatusAnswer(device_.Data(bytes, size));
}

EmulatedKernelIo::Outcome EmulatedKernelIo::CompleteRequest(std::uint32_t outputSize) {
    if (outputSize < kStatusReplySize) return Fail(kErrorInsufficientBuffer);
    return StatusAnswer(device_.Complete());
}

EmulatedKernelIo::Outcome EmulatedKernelIo::AbortRequest(std::uint32_t outputSize) {
    if (outputSize < kStatusReplySize) return Fail(kErrorInsufficientBuffer);
    if (!device_.Abort()) return Fail(kErrorGenFailure);
    // An abort yields no status word from the device, only success or failure, so success is
    // answered with zeros.
    return Reply(std::vector<std::uint8_t>(kStatusReplySize, 0));
}

}  // namespace tavrin
