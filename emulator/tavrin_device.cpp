#include "emulator/tavrin_device.h"

#include <algorithm>

#include "emulator/image_format.h"

namespace tavrin {

namespace {
constexpr std::uint32_t kNotReady = 1;           // status[0] while an alert sound plays
constexpr std::uint32_t kNoSession = 1;          // data status outside an upgrade session
constexpr std::size_t kReserveLimit = 1u << 20;  // announced sizes are not trusted beyond this
}  // namespace

TavrinDevice::TavrinDevice(const Scenario& scenario, std::uint32_t firmware, ElapsedSource& elapsed,
                           FirmwareStore* store)
    : product_(scenario.product),
      infoStatus_(scenario.infoStatus),
      stopStatus_(scenario.stopStatus),
      notReady_(scenario.notReady),
      readyStatus_(scenario.readyStatus),
      chunk_(scenario.chunk),
      faults_(scenario.faults),
      reloadSeconds_(scenario.reloadSeconds),
      problem_(scenario.problem),
      elapsed_(elapsed),
      store_(store),
      firmware_(firmware) {}

DriverState TavrinDevice::State() {
    if (!completed_) return DriverState::Loaded;
    if (!reloadSeconds_) return DriverState::Away;
    if (elapsed_.ElapsedMs() - completedAtMs_ < std::uint64_t{*reloadSeconds_} * 1000)
        return DriverState::Away;
    return problem_ != 0 ? DriverState::Problem : DriverState::Loaded;
}

bool TavrinDevice::Info() {
    std::uint32_t number = Count(RequestKind::Info);
    return !faults_.info && faults_.infoAt.count(number) == 0;
}

StartReply TavrinDevice::Start(std::uint32_t codeSize) {
    std::uint32_t number = Count(RequestKind::Start);
    StartReply reply;
    if (faults_.start || faults_.startAt.count(number) != 0) return reply;
    reply.ok = true;
    reply.status1 = chunk_;
    if (notReadyGiven_ < notReady_) {
        ++notReadyGiven_;
        reply.status0 = kNotReady;
        return reply;
    }
    // a new start opens a fresh session, whatever an earlier one held
    notReadyGiven_ = 0;
    EndSession();
    upgrading_ = true;
    codeSize_ = codeSize;
    image_.reserve(std::min<std::size_t>(codeSize, kReserveLimit));
    reply.status0 = readyStatus_;
    return reply;
}

StatusReply TavrinDevice::Data(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t number = Count(RequestKind::Data);
    StatusReply reply;
    if (faults_.dataAt.count(number) != 0) return reply;
    reply.ok = true;
    auto rejected = faults_.rejectDataAt.find(number);
    if (rejected != faults_.rejectDataAt.end()) {
        reply.status = rejected->second;
        return reply;
    }
    if (!upgrading_) {
        reply.status = kNoSession;
        return reply;
    }
    // Bytes beyond the announced size are taken but not kept: the stop then
    // finds the image incomplete, and memory stays bounded by the code size.
    if (size > codeSize_ - image_.size()) {
        overflow_ = true;
    } else {
        image_.insert(image_.end(), bytes, bytes + size);
    }
    bytesReceived_ += size;
    return reply;
}

StatusReply TavrinDevice::Complete() {
    Count(RequestKind::Complete);
    StatusReply reply;
    if (faults_.stop) return reply;
    lastCompletion_ = CheckReceived();
    EndSession();
    // the device restarts with whatever firmware it has now; its driver
    // unloads until the restart is over
    completed_ = true;
    completedAtMs_ = elapsed_.ElapsedMs();
    ++generation_;
    reply.ok = true;
    reply.status = stopStatus_;
    return reply;
}

bool TavrinDevice::Abort() {
    Count(RequestKind::Abort);
    if (faults_.abort) return false;
    EndSession();
    return true;
}

Completion TavrinDevice::CheckReceived() {
    if (!upgrading_) return Completion::NotStarted;
    if (overflow_ || image_.size() != codeSize_) return Completion::Incomplete;
    std::uint32_t version = 0;
    if (!CheckImage(image_.data(), image_.size(), &version)) return Completion::Damaged;
    firmware_ = version;
    if (store_ != nullptr) store_->Save(version);
    return Completion::Applied;
}

void TavrinDevice::EndSession() {
    upgrading_ = false;
    codeSize_ = 0;
    overflow_ = false;
    image_.clear();
    image_.shrink_to_fit();
}

}  // namespace tavrin
