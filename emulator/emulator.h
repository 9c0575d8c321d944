// The Tavrin emulator: an in-process model of the device, its two drivers and
// the host around them, offered through the same seam as the Win32 back end.
// Thread-safe: the worker and the main thread may both call it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/emulated_device_database.h"
#include "emulator/emulated_kernel_io.h"
#include "emulator/emulated_process_list.h"
#include "emulator/firmware_store.h"
#include "emulator/scenario.h"
#include "emulator/tavrin_device.h"
#include "emulator/trace.h"
#include "emulator/virtual_clock.h"
#include "platform/clock.h"
#include "platform/device_db.h"
#include "platform/kernel_io.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "record/replay.h"

namespace tavrin {

class Emulator {
  public:
    // The emulator of `scenario` on `clock`; `elapsed` times the driver's
    // reload. Both must outlive it. Null, with *error naming the key, when the
    // state or trace file cannot be used. The scenario's clock key is not
    // looked at here.
    static std::unique_ptr<Emulator> Create(const Scenario& scenario, Clock& clock,
                                            ElapsedSource& elapsed, std::string* error);
    static std::unique_ptr<Emulator> Create(const Scenario& scenario, VirtualClock& clock,
                                            std::string* error);

    // For the program's start: the scenario in `text`, on a virtual clock of
    // the emulator's own or, with clock=real, on `realClock`. Null, with
    // *error naming the key, when the scenario is wrong. With replay=<file>
    // the seam answers from that recording instead of the emulated device.
    // Paths in `text` are UTF-8 on Windows (the programs there read the
    // variable through the wide API), bytes as they are elsewhere.
    static std::unique_ptr<Emulator> FromText(const std::string& text, Clock& realClock,
                                              std::string* error);

    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // The seam.
    KernelIo& io() { return replay_ ? replay_->io() : io_; }
    DeviceDatabase& devices() { return replay_ ? replay_->devices() : devices_; }
    ProcessList& processes() { return replay_ ? replay_->processes() : processes_; }
    Clock& clock() { return replay_ ? replay_->clock() : clock_; }
    // All four as the device side of a run.
    DeviceSide deviceSide() { return DeviceSide{clock(), io(), devices(), processes()}; }

    // The replay the seam answers from; null when the emulated device answers.
    Replay* replay() { return replay_.get(); }

    const Scenario& scenario() const { return scenario_; }
    // The virtual clock the emulator owns; null when it runs on another clock.
    VirtualClock* ownVirtualClock() { return ownedClock_.get(); }

    // Inspection.
    std::uint32_t FirmwareVersion();
    bool UpgradeActive();
    std::uint64_t BytesReceived();  // data bytes taken in over the emulator's life
    std::uint32_t RequestCount(RequestKind kind);
    Completion LastCompletion();
    DriverState Driver();
    std::size_t OpenHandleCount() { return io_.OpenHandleCount(); }
    std::vector<std::string> TraceLines();

  private:
    // What Build prepares before the emulator exists: the pieces it will own
    // and the firmware version the device starts with.
    struct Setup {
        std::unique_ptr<VirtualClock> ownedClock;
        std::unique_ptr<ElapsedSource> ownedElapsed;
        std::unique_ptr<FirmwareStore> store;
        std::unique_ptr<Trace> trace;
        std::unique_ptr<Replay> replay;
        std::uint32_t firmware = 0;
    };

    static std::unique_ptr<Emulator> Build(const Scenario& scenario, Clock& clock,
                                           ElapsedSource& elapsed, Setup setup, std::string* error);
    Emulator(const Scenario& scenario, Clock& clock, ElapsedSource& elapsed, Setup setup);

    const Scenario scenario_;
    std::unique_ptr<VirtualClock> ownedClock_;
    std::unique_ptr<ElapsedSource> ownedElapsed_;
    Clock& clock_;
    std::mutex mutex_;
    std::unique_ptr<FirmwareStore> store_;
    std::unique_ptr<Trace> trace_;
    TavrinDevice device_;
    EmulatedKernelIo io_;
    EmulatedDeviceDatabase devices_;
    EmulatedProcessList processes_;
    std::unique_ptr<Replay> replay_;
};

}  // namespace tavrin
