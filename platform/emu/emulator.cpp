/*
 * Assembles an emulated device from a scenario and answers questions about its state. Each way of
 * creating one goes through Build, which loads stored firmware, opens the trace and calls the
 * constructor; a failed step returns null. Parts carries the owned pieces there. The getters take
 * mutex_, which io_ and devices_ are given as well.
 */
#include "platform/emu/emulator.h"

#include <cstdlib>

namespace tavrin {

std::unique_ptr<Emulator> Emulator::Create(const Scenario& scenario, Clock& clock,
                                           ElapsedSource& elapsed, std::string* error) {
    return Build(scenario, clock, elapsed, Parts{}, error);
}

std::unique_ptr<Emulator> Emulator::Create(const Scenario& scenario, VirtualClock& clock,
                                           std::string* error) {
    return Build(scenario, clock, clock, Parts{}, error);
}

std::unique_ptr<Emulator> Emulator::FromText(const std::string& text, Clock& realClock,
                                             std::string* error) {
    Scenario scenario;
    if (!ParseScenario(text, &scenario, error)) return nullptr;
    // Moving a unique_ptr leaves its object in place, so clock and elapsed stay valid after parts
    // is moved into Build.
    Parts parts;
    Clock* clock = &realClock;
    ElapsedSource* elapsed = nullptr;
    if (scenario.clock == ClockMode::Virtual) {
        parts.ownedClock = std::make_unique<VirtualClock>();
        clock = parts.ownedClock.get();
        elapsed = parts.ownedClock.get();
    } else {
        parts.ownedElapsed = std::make_unique<SteadyElapsed>();
        elapsed = parts.ownedElapsed.get();
    }
    // Opened after the clock is chosen, since the replay is given that clock.
    if (!scenario.replayPath.empty()) {
        std::string why;
        parts.replay = Replay::FromFile(scenario.replayPath, *clock,
                                        scenario.clock == ClockMode::Real, &why);
        if (!parts.replay) {
            *error = "TAVRIN_EMU: key 'replay': " + why;
            return nullptr;
        }
    }
    return Build(scenario, *clock, *elapsed, std::move(parts), error);
}

std::unique_ptr<Emulator> Emulator::FromEnvironment(Clock& realClock, std::string* error) {
    // An unset variable counts as empty text; a std::string must not be made from a null pointer.
    const char* text = std::getenv("TAVRIN_EMU");
    return FromText(text != nullptr ? text : "", realClock, error);
}

std::unique_ptr<Emulator> Emulator::Build(const Scenario& scenario, Clock& clock,
                                          ElapsedSource& elapsed, Parts parts, std::string* error) {
    // The scenario's firmware is the starting value; with a state path, Load gets a pointer to it
    // and can change it.
    parts.firmware = scenario.firmware;
    if (!scenario.statePath.empty()) {
        parts.store = std::make_unique<FirmwareStore>(scenario.statePath);
        if (!parts.store->Load(&parts.firmware, error)) return nullptr;
    }
    // Made even without a trace path, since the constructor dereferences it; only the file is
    // optional.
    parts.trace = std::make_unique<Trace>();
    if (!scenario.tracePath.empty() && !parts.trace->OpenFile(scenario.tracePath, error))
        return nullptr;
    return std::unique_ptr<Emulator>(new Emulator(scenario, clock, elapsed, std::move(parts)));
}

// Members are initialised in the order the class declares them, not the order here, so store_ and
// trace_ must be declared before device_ and io_, which read them. Without a state path device_
// gets a null store.
Emulator::Emulator(const Scenario& scenario, Clock& clock, ElapsedSource& elapsed, Parts parts)
    : scenario_(scenario),
      ownedClock_(std::move(parts.ownedClock)),
      ownedElapsed_(std::move(parts.ownedElapsed)),
      clock_(clock),
      store_(std::move(parts.store)),
      trace_(std::move(parts.trace)),
      device_(scenario_, parts.firmware, elapsed, store_.get()),
      io_(scenario_, device_, *trace_, mutex_),
      devices_(scenario_, device_, mutex_),
      processes_(scenario_.lumivox),
      replay_(std::move(parts.replay)) {}

std::uint32_t Emulator::FirmwareVersion() {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_.FirmwareVersion();
}

bool Emulator::UpgradeActive() {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_.UpgradeActive();
}

std::uint64_t Emulator::BytesReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_.BytesReceived();
}

std::uint32_t Emulator::RequestCount(RequestKind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_.RequestCount(kind);
}

StopOutcome Emulator::LastStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_.LastStop();
}

DriverState Emulator::Driver() {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_.State();
}

std::vector<std::string> Emulator::TraceLines() {
    // The returned vector is filled before the lock is released.
    std::lock_guard<std::mutex> lock(mutex_);
    return trace_->Lines();
}

}  // namespace tavrin
