/*
 * Puts an emulated host together from a scenario and answers questions about its state. Each way
 * of creating one ends in Build, which opens the state and trace files and collects the results in
 * a Setup; if a step fails, the caller gets null and no Emulator is constructed. The constructor
 * then moves the Setup into members and wires the kernel I/O and the device database to the same
 * device and mutex. The query methods take that mutex too, so they can run beside requests from
 * other threads.
 */
#include "emulator/emulator.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "record/same_file.h"

namespace tavrin {

namespace {

// The state and trace files must be regular files (or not exist yet): a FIFO
// would block the start until someone reads it, a device would take the
// lines somewhere else entirely.
bool NotARegularFile(const char* key, const std::string& path, std::string* error) {
    std::error_code failed;
    // This overload reports failure through the error code instead of throwing. It follows
    // symbolic links, so a link to a regular file passes.
    const std::filesystem::file_status status =
        std::filesystem::status(std::filesystem::u8path(path), failed);
    if (status.type() == std::filesystem::file_type::not_found) return false;
    if (failed) return false;  // the open that follows names the problem
    if (std::filesystem::is_regular_file(status)) return false;
    *error = std::string("TAVRIN_EMU: key '") + key + "': '" + path + "' is not a regular file";
    return true;
}

}  // namespace

std::unique_ptr<Emulator> Emulator::Create(const Scenario& scenario, Clock& clock,
                                           ElapsedSource& elapsed, std::string* error) {
    // The empty Setup means that both clocks stay the caller's and no replay is loaded; only
    // FromText opens the scenario's replayPath.
    return Build(scenario, clock, elapsed, Setup{}, error);
}

std::unique_ptr<Emulator> Emulator::Create(const Scenario& scenario, VirtualClock& clock,
                                           std::string* error) {
    // One virtual clock serves as both the wall clock and the elapsed-time source, so the two
    // cannot drift apart.
    return Build(scenario, clock, clock, Setup{}, error);
}

std::unique_ptr<Emulator> Emulator::FromText(const std::string& text, Clock& realClock,
                                             std::string* error) {
    Scenario scenario;
    if (!ParseScenario(text, &scenario, error)) return nullptr;
    Setup setup;
    Clock* clock = &realClock;
    ElapsedSource* elapsed = nullptr;
    if (scenario.clock == ClockMode::Virtual) {
        // Waits cost nothing, but the run still happens now: its log name and
        // time stamps are today's, so runs in a row do not share one name.
        setup.ownedClock = std::make_unique<VirtualClock>();
        setup.ownedClock->SetStart(realClock.Now());
        // Moving the Setup later hands over the pointer, not the clock object, so these raw
        // pointers stay valid through Build and the constructor.
        clock = setup.ownedClock.get();
        elapsed = setup.ownedClock.get();
    } else {
        setup.ownedElapsed = std::make_unique<SteadyElapsed>();
        elapsed = setup.ownedElapsed.get();
    }
    if (!scenario.replayPath.empty()) {
        std::string why;
        setup.replay =
            Replay::FromFile(scenario.replayPath, *clock, scenario.clock == ClockMode::Real, &why);
        if (!setup.replay) {
            *error = "TAVRIN_EMU: key 'replay': " + why;
            return nullptr;
        }
    }
    return Build(scenario, *clock, *elapsed, std::move(setup), error);
}

std::unique_ptr<Emulator> Emulator::Build(const Scenario& scenario, Clock& clock,
                                          ElapsedSource& elapsed, Setup setup, std::string* error) {
    // The scenario's firmware is the starting value; Load below receives a pointer to it and can
    // replace it with the stored one.
    setup.firmware = scenario.firmware;
    // One file cannot be both: the trace's lines would make the next run's
    // state unreadable.
    if (!scenario.statePath.empty() && !scenario.tracePath.empty() &&
        SameFile(scenario.tracePath, scenario.statePath)) {
        *error =
            "TAVRIN_EMU: key 'trace': '" + scenario.tracePath + "' is the state file (key 'state')";
        return nullptr;
    }
    if (!scenario.statePath.empty()) {
        if (NotARegularFile("state", scenario.statePath, error)) return nullptr;
        setup.store = std::make_unique<FirmwareStore>(scenario.statePath);
        if (!setup.store->Load(&setup.firmware, error)) return nullptr;
    }
    // Created even without a trace path, because EmulatedKernelIo needs a Trace to write to; in
    // that case no file is opened.
    setup.trace = std::make_unique<Trace>();
    if (!scenario.tracePath.empty() && (NotARegularFile("trace", scenario.tracePath, error) ||
                                        !setup.trace->OpenFile(scenario.tracePath, error))) {
        return nullptr;
    }
    return std::unique_ptr<Emulator>(new Emulator(scenario, clock, elapsed, std::move(setup)));
}

// In FromText the scenario is a local that is gone after the return, so the members are built from
// scenario_ instead. C++ initialises members in the order they are declared, not the order written
// here, so scenario_, store_ and trace_ must be declared ahead of the members that use them.
Emulator::Emulator(const Scenario& scenario, Clock& clock, ElapsedSource& elapsed, Setup setup)
    : scenario_(scenario),
      ownedClock_(std::move(setup.ownedClock)),
      ownedElapsed_(std::move(setup.ownedElapsed)),
      clock_(clock),
      store_(std::move(setup.store)),
      trace_(std::move(setup.trace)),
      device_(scenario_, setup.firmware, elapsed, store_.get()),
      io_(scenario_, device_, *trace_, mutex_),
      devices_(scenario_, device_, mutex_),
      processes_(scenario_.lumivox),
      replay_(std::move(setup.replay)) {}

std::uint32_t Emulator::FirmwareVersion() {
    // The same mutex is held while EmulatedKernelIo handles a request, and std::mutex is not
    // recursive, so code that runs inside a request must not call these query methods.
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

Completion Emulator::LastCompletion() {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_.LastCompletion();
}

DriverState Emulator::Driver() {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_.State();
}

std::vector<std::string> Emulator::TraceLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The result is returned by value and is complete before the lock is released, so later
    // requests do not alter the caller's lines.
    return trace_->Lines();
}

}  // namespace tavrin
