// What the dialog tests share: the CFlashDlg on the emulated Tavrin, with a
// scripted screen, an in-memory log and the virtual clock, plus small
// decorators that let a test watch or hold the program at chosen points.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "doubles/memory_log_files.h"
#include "doubles/stand_ins.h"
#include "emulator/emulator.h"
#include "log/diagnostic_log.h"
#include "platform/platform.h"
#include "support/fake_ui.h"
#include "support/occurrences.h"
#include "support/program_resources.h"
#include "ui/flash_dlg.h"

namespace tavrin {

// The emulator's virtual clock, with a short real pause at every sleep so
// that a thread polling it (the dialog's destructor) lets the others run.
// `onSleep` runs after each sleep, on the sleeping thread.
class PacedClock : public Clock {
  public:
    explicit PacedClock(VirtualClock& clock) : clock_(clock) {}
    LocalTime Now() override { return clock_.Now(); }
    void Sleep(std::uint32_t ms) override;
    void OnSleep(std::function<void(std::uint32_t)> hook);

  private:
    VirtualClock& clock_;
    std::mutex mutex_;
    std::function<void(std::uint32_t)> onSleep_;
};

// Counts the driver status probes (one device walk each) with the virtual
// time at which each was made.
class ProbeCountingDatabase : public DeviceDatabase {
  public:
    ProbeCountingDatabase(DeviceDatabase& inner, VirtualClock& clock)
        : inner_(inner), clock_(clock) {}
    std::unique_ptr<InterfaceSet> OpenInterfaces(const Guid& cls) override {
        return inner_.OpenInterfaces(cls);
    }
    std::unique_ptr<DeviceWalk> OpenDeviceWalk(const Guid& cls) override;
    std::vector<std::uint64_t> ProbeTimesMs() const;

  private:
    DeviceDatabase& inner_;
    VirtualClock& clock_;
    mutable std::mutex mutex_;
    std::vector<std::uint64_t> probes_;
};

// Holds the first request made once the device has taken a given number of
// data requests, until the test releases it.
class GatedKernelIo : public KernelIo {
  public:
    GatedKernelIo(KernelIo& inner, Emulator& emulator) : inner_(inner), emulator_(emulator) {}
    OsHandle Open(const std::string& path) override { return inner_.Open(path); }
    void Close(OsHandle handle) override { inner_.Close(handle); }
    IoResult Control(OsHandle handle, std::uint32_t code, const void* input,
                     std::uint32_t inputSize, void* output, std::uint32_t outputSize) override;
    std::string ErrorText(std::uint32_t error) override { return inner_.ErrorText(error); }

    void HoldAfterData(std::uint32_t dataRequests);
    bool Holding() const;
    void Release();

  private:
    KernelIo& inner_;
    Emulator& emulator_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::uint32_t> holdAfter_;
    bool holding_ = false;
    bool released_ = false;
};

// The program's own resources, with the image or the version record replaced
// or taken away.
class ResourcesOverride : public Resources {
  public:
    explicit ResourcesOverride(Resources& inner) : inner_(inner) {}
    std::string LoadText(unsigned id) override;
    bool ReadFixedFileVersion(FixedFileVersion* out) override;
    ImageResource FindImage() override;
    std::string ApplicationName() override { return inner_.ApplicationName(); }

    void MissImage(ImageResource::Status status, std::uint32_t lastError);
    void UseImage(std::vector<std::uint8_t> bytes);  // with its digest recorded
    // The program's image with one bit of its middle byte flipped, beside the
    // digest recorded for it: a copy of the executable damaged since the build.
    void DamageImage();
    void UseVersion(std::uint16_t minor, std::uint16_t date);
    void FailVersion();
    void HideText(unsigned id);  // loads as empty, as a text the table lacks
    // Loading text `id` throws what `raise` throws, as an allocation would.
    void RaiseOnText(unsigned id, std::function<void()> raise);

  private:
    Resources& inner_;
    std::vector<unsigned> hiddenTexts_;
    std::optional<unsigned> raisingText_;
    std::function<void()> raise_;
    std::optional<ImageResource> image_;
    std::vector<std::uint8_t> imageBytes_;
    std::optional<FixedFileVersion> version_;
    bool versionFails_ = false;
};

// Keeps a copy of everything written to each log file, also after the
// program has deleted it.
class TeeLogFileSystem : public LogFileSystem {
  public:
    explicit TeeLogFileSystem(LogFileSystem& inner) : inner_(inner) {}
    std::unique_ptr<LogFile> OpenLog(const std::string& name) override;
    bool DeleteLog(const std::string& name) override { return inner_.DeleteLog(name); }
    std::string Written(const std::string& name) const;
    std::string LastOpened() const;

  private:
    class File;
    LogFileSystem& inner_;
    struct Copies {
        std::mutex mutex;
        std::map<std::string, std::string> text;
        std::string lastOpened;
    };
    std::shared_ptr<Copies> copies_ = std::make_shared<Copies>();
};

// One request of the emulator's trace, by what it asks of the device.
struct TracedRequest {
    std::string op;    // "open", "close", "info", "start", "data", "stop", "abort", "other"
    std::string path;  // the driver path it went to
    bool ok = false;
    std::uint32_t length = 0;  // data: the chunk's length
    std::uint32_t status = 0;  // data: the status word of the reply
};

std::vector<TracedRequest> ParseTrace(const std::vector<std::string>& lines);

// Index of the first request with `op` at or after `from`; npos when none.
std::size_t FindOp(const std::vector<TracedRequest>& requests, const std::string& op,
                   std::size_t from = 0);
std::size_t CountOp(const std::vector<TracedRequest>& requests, const std::string& op);

// What an upgrade run asked of the device, as the trace shows it.
struct TraceShape {
    enum Kind {
        NoUpgrade,         // no start, no data, no stop, no abort
        StartRefused,      // `count` starts, nothing after them
        Aborted,           // `count` data requests, the last one failed, then the abort
        Completed,         // every chunk, the stop, the device closed, then opened again
        CompletedNotBack,  // every chunk, the stop, the device closed and not opened again
        CompletionFailed,  // every chunk, a failed stop, the device closed
    };
    Kind kind = NoUpgrade;
    std::uint32_t count = 0;
};

// Checks `requests` against `shape`; `chunks` is the number of chunks of a
// whole image (by default the carried image in chunks of 64 bytes).
void ExpectTraceShape(const std::vector<TracedRequest>& requests, const TraceShape& shape,
                      std::uint32_t chunks = CarriedImageChunks(64));

// The emulated Tavrin of `scenario`, the program's resources, a scripted
// screen and an in-memory log, wired into one Platform.
class UiRig {
  public:
    explicit UiRig(const std::string& scenario);
    ~UiRig();

    VirtualClock virtualClock;
    PacedClock clock{virtualClock};
    std::unique_ptr<Emulator> emulator;
    std::unique_ptr<ProbeCountingDatabase> devices;
    std::unique_ptr<GatedKernelIo> io;
    MemoryLogFileSystem memoryLogs;
    TeeLogFileSystem logFiles{memoryLogs};
    StandInProcessHost processHost;
    std::unique_ptr<Resources> programResources;
    std::unique_ptr<ResourcesOverride> resources;
    FakeUi ui;
    std::unique_ptr<Platform> platform;
    DiagnosticLog log{clock, logFiles};

    // --- the dialog on its own -------------------------------------------
    // Starts the log into a file of the test's own.
    void StartLog();
    // Stops the log and returns all it wrote.
    std::string StopLog();
    std::unique_ptr<CFlashDlg> MakeDialog();

    // --- the whole program -------------------------------------------------
    // RunFlashApp with the real dialog; `dialog` points at it while it lives.
    std::int32_t RunApp(const std::vector<std::string>& arguments);
    std::atomic<CFlashDlg*> dialog{nullptr};
    // Everything the run logged, and whether its log file is still there.
    std::string AppLog() const;
    bool AppLogKept() const;

    std::vector<TracedRequest> Requests() const;
    std::vector<std::uint32_t> SleepsSince(std::size_t first) const;

  private:
    static constexpr const char* kTestLogName = "ui-test.log";
};

// The firmware version word the carried image states: 1.0 of 25 Oct 2013.
constexpr std::uint32_t kCarriedFirmware = 0x01001B59;

}  // namespace tavrin
