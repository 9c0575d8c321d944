// A whole silent upgrade of the carried image through the emulated AVStream
// transport, from the dialog's start to its end code 8, with the real log
// writing to a file.
//
// BM_SilentUpgrade, per run:
//   chunks                 data requests sent
//   program_ns_per_chunk   (run time - time spent inside the emulator) / chunks
//   program_cpu_ns_per_chunk
//                          (CPU time of the upgrade worker - CPU time of the
//                          emulator alone sending the same requests) / chunks,
//                          the least of the runs on each side: the same cost,
//                          undisturbed by other processes
//   emulator_ms            time spent inside the emulator's driver calls
//   floor_ratio            run time / (chunks x latency), with a latency set
//   emulator_floor_ratio   time inside the emulator / (chunks x latency): its
//                          sleeps overshoot, which no program can win back
//   peak_over_idle_bytes   the program's peak heap during the run less its heap
//                          before it (the emulator's own allocations left out)
//   budget_bytes           image size + 1 MiB, the bound for the line above
//   log_drain_ms           stopping the log afterwards (every line written)
//
// BM_UpgradeAgainstFloor alternates the emulator alone (the program's request
// sequence sent straight to it, same latency) and the whole program, and
// reports both run times and their ratio (minimum of each, and median).
//
// BM_ChunkLogLines is the floor of a program that logs: snprintf of the two
// stamped lines each chunk logs.
//
// BM_CarriedImageDigest is the check every run makes before its first
// request: SHA-256 of the carried image. The program's summary at the end
// prints the ratios against the goals, and the check's share of a whole
// upgrade.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "device/wire_format.h"
#include "doubles/stand_ins.h"
#include "emulator/emulator.h"
#include "log/diagnostic_log.h"
#include "platform/platform.h"
#include "platform/posix/embedded_resources.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_log_file_system.h"
#include "res/resource_ids.h"
#include "summary_reporter.h"
#include "ui/flash_dlg.h"
#include "upgrade/chunk_plan.h"
#include "upgrade/sha256.h"

// --- heap accounting -------------------------------------------------------------------
//
// Every block carries a small header with its size and whether the emulator
// allocated it, so that the program's own heap can be told apart.

namespace {

constexpr std::size_t kHeader = 16;

std::atomic<std::int64_t> gProgramBytes{0};
std::atomic<std::int64_t> gProgramPeak{0};
thread_local bool tInsideEmulator = false;

void NotePeak(std::int64_t now) {
    std::int64_t peak = gProgramPeak.load(std::memory_order_relaxed);
    while (now > peak && !gProgramPeak.compare_exchange_weak(peak, now)) {
    }
}

void* CountedAlloc(std::size_t size) {
    auto* raw = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (raw == nullptr) return nullptr;
    auto* header = reinterpret_cast<std::size_t*>(raw);
    header[0] = size;
    header[1] = tInsideEmulator ? 1 : 0;
    if (header[1] == 0) {
        NotePeak(gProgramBytes.fetch_add(static_cast<std::int64_t>(size)) +
                 static_cast<std::int64_t>(size));
    }
    return raw + kHeader;
}

void CountedFree(void* block) {
    if (block == nullptr) return;
    auto* raw = static_cast<unsigned char*>(block) - kHeader;
    auto* header = reinterpret_cast<std::size_t*>(raw);
    if (header[1] == 0) gProgramBytes.fetch_sub(static_cast<std::int64_t>(header[0]));
    std::free(raw);
}

}  // namespace

#include "counted_operators.h"

namespace tavrin {
namespace {

// --- the emulator, timed and told apart -------------------------------------------------

class MarkEmulator {
  public:
    MarkEmulator() { tInsideEmulator = true; }
    ~MarkEmulator() { tInsideEmulator = false; }
};

class TimedKernelIo : public KernelIo {
  public:
    explicit TimedKernelIo(KernelIo& inner) : inner_(inner) {}

    OsHandle Open(const std::string& path) override {
        MarkEmulator mark;
        return inner_.Open(path);
    }
    void Close(OsHandle handle) override {
        MarkEmulator mark;
        inner_.Close(handle);
    }
    IoResult Control(OsHandle handle, std::uint32_t code, const void* input,
                     std::uint32_t inputSize, void* output, std::uint32_t outputSize) override {
        MarkEmulator mark;
        const auto start = std::chrono::steady_clock::now();
        IoResult result = inner_.Control(handle, code, input, inputSize, output, outputSize);
        insideNs_ += std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
        return result;
    }
    std::string ErrorText(std::uint32_t error) override { return inner_.ErrorText(error); }

    std::int64_t InsideNs() const { return insideNs_.load(); }

  private:
    KernelIo& inner_;
    std::atomic<std::int64_t> insideNs_{0};
};

class MarkedDeviceDatabase : public DeviceDatabase {
  public:
    explicit MarkedDeviceDatabase(DeviceDatabase& inner) : inner_(inner) {}
    std::unique_ptr<InterfaceSet> OpenInterfaces(const Guid& cls) override {
        MarkEmulator mark;
        return inner_.OpenInterfaces(cls);
    }
    std::unique_ptr<DeviceWalk> OpenDeviceWalk(const Guid& cls) override {
        MarkEmulator mark;
        return inner_.OpenDeviceWalk(cls);
    }

  private:
    DeviceDatabase& inner_;
};

// --- a screen for a silent run -----------------------------------------------------------

class SilentWindow : public MainView {
  public:
    void ShowDeviceVersion(const std::string&) override {}
    void ShowStatus(const std::string&) override {}
    void EnableButton(ViewButton, bool) override {}
    void OfferAbout(const std::string&) override {}
    void ShowAbout() override {}
    void BeginProgress(std::uint32_t) override {}
    void StepProgress() override {}
    void EndProgress() override {}
    bool OpenStrip(std::uint32_t) override { return false; }
    void StepStrip() override {}
    void CloseStrip() override {}
    void EndDialog(int endCode) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ended_) {
            ended_ = true;
            endCode_ = endCode;
        }
        changed_.notify_all();
    }
    int WaitForEnd() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ended_; });
        return endCode_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    int endCode_ = 0;
};

// Runs the main dialog on a window that shows nothing.
class SilentScreen : public NoDialogs {
  public:
    int RunMainDialog(MainViewEvents& events, DialogPresentation) override {
        auto window = std::make_shared<SilentWindow>();
        events.OnInitDialog(window);
        return window->WaitForEnd();
    }
};

double ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The dialog with its worker's CPU time taken from inside the worker, into
// `workerCpuNs` once the worker's body has returned.
class TimedDialog : public CFlashDlg {
  public:
    TimedDialog(Platform& platform, DiagnosticLog& log, std::atomic<double>& workerCpuNs)
        : CFlashDlg(platform, log), workerCpuNs_(workerCpuNs) {}

  protected:
    std::thread CreateWorkerThread(std::function<void()> body) override {
        return std::thread([this, body = std::move(body)] {
            const double start = ThreadCpuNs();
            body();
            workerCpuNs_.store(ThreadCpuNs() - start);
        });
    }

  private:
    std::atomic<double>& workerCpuNs_;
};

Scenario BenchScenario(std::uint32_t preferredChunk, std::uint32_t latencyUs) {
    Scenario scenario;
    std::string error;
    const std::string text =
        "transport=avstream;firmware=01001B58;chunk=" + std::to_string(preferredChunk) +
        ";latency_us=" + std::to_string(latencyUs);
    if (!ParseScenario(text, &scenario, &error)) std::abort();
    return scenario;
}

struct AloneFigures {
    double runNs = 0;
    double cpuNs = 0;
    std::uint32_t chunks = 0;
};

// The emulator alone: the requests of a silent upgrade (discovery's filter query,
// information, start, every chunk, stop) sent straight to it from this
// thread, through the same timing wrapper the program's requests pass, with
// nothing of the program in between. The floor no program can go below.
AloneFigures RunEmulatorAlone(std::uint32_t preferredChunk, std::uint32_t latencyUs) {
    const Scenario scenario = BenchScenario(preferredChunk, latencyUs);
    VirtualClock clock;
    std::string error;
    std::unique_ptr<Emulator> emulator;
    {
        MarkEmulator mark;
        emulator = Emulator::Create(scenario, clock, &error);
    }
    if (!emulator) std::abort();
    TimedKernelIo io(emulator->io());
    MarkedDeviceDatabase devices(emulator->devices());
    const ImageResource image = EmbeddedResources().FindImage();
    const Guid& set = *wire::FwUpgradeSet(0);
    const std::vector<std::uint8_t> infoRequest = wire::BuildDeviceInfoRequest();
    const std::vector<std::uint8_t> startRequest = wire::BuildStartRequest(set, image.size);
    const std::vector<std::uint8_t> completeRequest = wire::BuildCompleteRequest(set);
    std::vector<std::uint8_t> dataRequest(wire::DataRequestSize(kMaxPreferredChunkSize));

    AloneFigures figures;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuNs();

    std::string path;
    if (devices.OpenInterfaces(wire::kKsCategoryRender)->GetDevicePath(0, &path) !=
        InterfaceStep::Ok) {
        std::abort();
    }
    const OsHandle handle = io.Open(path);
    std::uint8_t info[wire::kAvInfoReplySize] = {};
    for (int i = 0; i < 2; ++i) {  // the discovery's filter query, then the query
        io.Control(handle, wire::kIoctlKsProperty, infoRequest.data(),
                   static_cast<std::uint32_t>(infoRequest.size()), info, sizeof info);
    }
    std::uint8_t startReply[wire::kStartReplySize] = {};
    io.Control(handle, wire::kIoctlKsProperty, startRequest.data(),
               static_cast<std::uint32_t>(startRequest.size()), startReply, sizeof startReply);
    const std::uint32_t preferred = wire::GetU32(startReply + wire::kStartPreferredChunkOffset);
    const std::uint32_t chunk = IsUsablePreferredChunkSize(preferred) ? preferred : kDefaultChunkSize;
    for (std::uint32_t position = 0; position < image.size; position += chunk) {
        const std::uint32_t length = std::min(chunk, image.size - position);
        const auto size = static_cast<std::uint32_t>(wire::DataRequestSize(length));
        wire::PutDataRequest(dataRequest.data(), set, length, image.bytes + position);
        std::uint8_t status[wire::kStatusReplySize];
        io.Control(handle, wire::kIoctlKsProperty, dataRequest.data(), size, status,
                   sizeof status);
        ++figures.chunks;
    }
    std::uint8_t completeReply[wire::kStatusReplySize];
    io.Control(handle, wire::kIoctlKsProperty, completeRequest.data(),
               static_cast<std::uint32_t>(completeRequest.size()), completeReply,
               sizeof completeReply);
    io.Close(handle);

    figures.cpuNs = ThreadCpuNs() - cpuStart;
    figures.runNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (figures.chunks != emulator->RequestCount(RequestKind::Data)) std::abort();
    return figures;
}

std::string TempLogPath() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/tavrin-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return dir + "/Upgrade-bench.log";
}

struct RunFigures {
    double runNs = 0;
    double workerCpuNs = 0;
    double emulatorNs = 0;
    std::uint32_t chunks = 0;
    std::int64_t peakOverIdle = 0;
    double drainNs = 0;
};

// One silent upgrade; preferredChunk 0 keeps the program's 64 bytes.
RunFigures RunUpgrade(std::uint32_t preferredChunk, std::uint32_t latencyUs, bool withLog) {
    RunFigures figures;
    const Scenario scenario = BenchScenario(preferredChunk, latencyUs);
    std::string error;
    VirtualClock clock;
    std::unique_ptr<Emulator> emulator;
    {
        MarkEmulator mark;
        emulator = Emulator::Create(scenario, clock, &error);
    }
    if (!emulator) std::abort();
    TimedKernelIo io(emulator->io());
    MarkedDeviceDatabase devices(emulator->devices());
    PosixLogFileSystem logFiles;
    StandInProcessHost processHost;
    EmbeddedResources resources;
    SilentScreen screen;
    Platform platform{{clock, io, devices, emulator->processes()},
                      {logFiles, processHost, resources, screen}};
    // The log stamps lines with the real local time, as in the program; the
    // platform's clock stays virtual so that the fixed waits cost nothing.
    PosixClock logClock;
    DiagnosticLog log(logClock, logFiles);
    if (withLog) log.StartLog(TempLogPath());

    std::atomic<double> workerCpuNs{0};
    auto dialog = std::make_unique<TimedDialog>(platform, log, workerCpuNs);
    dialog->SetOptions(true, true, false, nullptr, 0);

    const std::int64_t idle = gProgramBytes.load();
    gProgramPeak.store(idle);
    const auto start = std::chrono::steady_clock::now();
    const int endCode = dialog->DoModal();
    const auto end = std::chrono::steady_clock::now();
    figures.peakOverIdle = gProgramPeak.load() - idle;
    if (endCode != kEndUpgradeComplete) std::abort();

    figures.runNs = std::chrono::duration<double, std::nano>(end - start).count();
    figures.emulatorNs = static_cast<double>(io.InsideNs());
    figures.chunks = emulator->RequestCount(RequestKind::Data);
    dialog.reset();  // the worker has ended by now; this only joins it
    figures.workerCpuNs = workerCpuNs.load();

    const auto drainStart = std::chrono::steady_clock::now();
    log.StopLog();
    figures.drainNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - drainStart)
            .count();
    logFiles.DeleteLog(TempLogPath());
    return figures;
}

void BM_SilentUpgrade(benchmark::State& state) {
    const auto preferredChunk = static_cast<std::uint32_t>(state.range(0));
    const auto latencyUs = static_cast<std::uint32_t>(state.range(1));
    const bool withLog = state.range(2) != 0;
    RunFigures total;
    std::int64_t peak = 0;
    // Least of the runs on each side: the machine's noise only ever adds.
    double aloneCpuNs = 0;
    double workerCpuNs = 0;
    for (auto _ : state) {
        if (latencyUs == 0) {
            const double alone = RunEmulatorAlone(preferredChunk, latencyUs).cpuNs;
            aloneCpuNs = aloneCpuNs == 0 ? alone : std::min(aloneCpuNs, alone);
        }
        const RunFigures run = RunUpgrade(preferredChunk, latencyUs, withLog);
        workerCpuNs = workerCpuNs == 0 ? run.workerCpuNs : std::min(workerCpuNs, run.workerCpuNs);
        state.SetIterationTime(run.runNs / 1e9);
        total.runNs += run.runNs;
        total.emulatorNs += run.emulatorNs;
        total.drainNs += run.drainNs;
        total.chunks = run.chunks;
        peak = std::max(peak, run.peakOverIdle);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["chunks"] = total.chunks;
    state.counters["program_ns_per_chunk"] =
        (total.runNs - total.emulatorNs) / runs / static_cast<double>(total.chunks);
    if (latencyUs == 0) {
        state.counters["program_cpu_ns_per_chunk"] =
            (workerCpuNs - aloneCpuNs) / static_cast<double>(total.chunks);
    }
    state.counters["emulator_ms"] = total.emulatorNs / runs / 1e6;
    if (latencyUs != 0) {
        const double floorNs = static_cast<double>(total.chunks) * latencyUs * 1000.0;
        state.counters["floor_ratio"] = total.runNs / runs / floorNs;
        // what the emulator's sleeps alone come to: the part of the ratio
        // that is not the program's
        state.counters["emulator_floor_ratio"] = total.emulatorNs / runs / floorNs;
    }
    state.counters["peak_over_idle_bytes"] = static_cast<double>(peak);
    state.counters["budget_bytes"] =
        static_cast<double>(EmbeddedResources().FindImage().size) + 1024.0 * 1024.0;
    state.counters["log_drain_ms"] = total.drainNs / runs / 1e6;
}

// {preferred chunk size (0: the program's 64), latency in microseconds, log
// file written (0: the log is not started, which shows the log's share)}
BENCHMARK(BM_SilentUpgrade)
    ->ArgNames({"chunk", "latency_us", "log"})
    ->Args({8, 0, 1})
    ->Args({0, 0, 1})
    ->Args({8, 0, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_SilentUpgrade)
    ->ArgNames({"chunk", "latency_us", "log"})
    ->Args({8, 100, 1})
    ->Args({0, 100, 1})
    ->Args({8, 100, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// The emulator alone and the whole program in turn, the same requests at the
// same latency, so that both see the machine in the same state.
void BM_UpgradeAgainstFloor(benchmark::State& state) {
    const auto preferredChunk = static_cast<std::uint32_t>(state.range(0));
    const auto latencyUs = static_cast<std::uint32_t>(state.range(1));
    std::vector<double> floors;
    std::vector<double> runs;
    std::uint32_t chunks = 0;
    for (auto _ : state) {
        const AloneFigures alone = RunEmulatorAlone(preferredChunk, latencyUs);
        const RunFigures run = RunUpgrade(preferredChunk, latencyUs, true);
        if (run.chunks != alone.chunks) std::abort();
        chunks = run.chunks;
        floors.push_back(alone.runNs);
        runs.push_back(run.runNs);
        state.SetIterationTime(run.runNs / 1e9);
    }
    const double floorMin = *std::min_element(floors.begin(), floors.end());
    const double runMin = *std::min_element(runs.begin(), runs.end());
    state.counters["chunks"] = chunks;
    state.counters["floor_ms_min"] = floorMin / 1e6;
    state.counters["run_ms_min"] = runMin / 1e6;
    state.counters["ratio_min"] = runMin / floorMin;
    state.counters["ratio_median"] = Median(runs) / Median(floors);
    state.counters["floor_per_latency"] = floorMin / (static_cast<double>(chunks) * latencyUs * 1e3);
}
BENCHMARK(BM_UpgradeAgainstFloor)
    ->ArgNames({"chunk", "latency_us"})
    ->Args({8, 100})
    ->Args({0, 100})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The floor of a program that logs each chunk: snprintf of the two stamped
// lines the AVStream data request logs.
void BM_ChunkLogLines(benchmark::State& state) {
    const LocalTime t = PosixClock().Now();
    int length = 64;
    int status = 0;
    for (auto _ : state) {
        char first[4096];
        char second[4096];
        const int a = std::snprintf(first, sizeof first,
                                    "[%02d/%02d/%04d %02d:%02d:%02d:%03d] WriteFWData- %d size\n\r\n",
                                    t.day, t.month, t.year, t.hour, t.minute, t.second,
                                    t.milliseconds, length);
        const int b = std::snprintf(
            second, sizeof second,
            "[%02d/%02d/%04d %02d:%02d:%02d:%03d] WriteFWData- %d size status[%d]\n\r\n", t.day,
            t.month, t.year, t.hour, t.minute, t.second, t.milliseconds, length, status);
        benchmark::DoNotOptimize(a + b);
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(second);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ChunkLogLines)->Repetitions(5)->ReportAggregatesOnly(false);

// What the run's check of its image costs: the digest of the carried image.
void BM_CarriedImageDigest(benchmark::State& state) {
    const ImageResource image = EmbeddedResources().FindImage();
    for (auto _ : state) {
        Sha256Digest digest = Sha256Of(image.bytes, image.size);
        benchmark::DoNotOptimize(digest);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * image.size);
}
BENCHMARK(BM_CarriedImageDigest)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void PrintSummary(const SummaryReporter& reporter) {
    const SummaryReporter::Figures* lines = reporter.Find("BM_ChunkLogLines");
    std::printf("\nProgram's own cost per chunk, log on, no latency (goal <= 1.5 x two snprintf lines):\n");
    for (const char* chunk : {"8", "0"}) {
        const SummaryReporter::Figures* run = reporter.Find(
            std::string("BM_SilentUpgrade/chunk:") + chunk + "/latency_us:0/log:1/iterations:10/manual_time");
        if (run == nullptr || lines == nullptr) continue;
        const double wall = run->counters.at("program_ns_per_chunk");
        const double cpu = run->counters.at("program_cpu_ns_per_chunk");
        std::printf("  %s-byte chunks: wall %.0f ns (%.2f x), cpu %.0f ns (%.2f x); two lines %.0f ns cpu\n",
                    chunk[0] == '0' ? "64" : "8", wall, wall / lines->minCpuNs, cpu,
                    cpu / lines->minCpuNs, lines->minCpuNs);
    }
    std::printf("Full upgrade at latency_us=100 against the emulator alone (goal <= 1.02):\n");
    for (const char* chunk : {"8", "0"}) {
        const SummaryReporter::Figures* run = reporter.Find(
            std::string("BM_UpgradeAgainstFloor/chunk:") + chunk + "/latency_us:100/iterations:5/manual_time");
        if (run == nullptr) continue;
        std::printf("  %s-byte chunks: run %.1f ms, floor %.1f ms: ratio %.3f (least of each), %.3f (medians)\n",
                    chunk[0] == '0' ? "64" : "8", run->counters.at("run_ms_min"),
                    run->counters.at("floor_ms_min"), run->counters.at("ratio_min"),
                    run->counters.at("ratio_median"));
    }
    const SummaryReporter::Figures* digest = reporter.Find("BM_CarriedImageDigest");
    if (digest != nullptr) {
        std::printf("The image's digest check, before the first request:\n");
        std::printf("  %.0f us (least CPU of 5)", digest->minCpuNs / 1e3);
        for (const char* chunk : {"8", "0"}) {
            const SummaryReporter::Figures* run = reporter.Find(
                std::string("BM_UpgradeAgainstFloor/chunk:") + chunk +
                "/latency_us:100/iterations:5/manual_time");
            if (run == nullptr) continue;
            const double runNs = run->counters.at("run_ms_min") * 1e6;
            std::printf("; %.3f %% of the %s-byte upgrade", 100.0 * digest->minCpuNs / runNs,
                        chunk[0] == '0' ? "64" : "8");
        }
        std::printf("\n");
    }
}

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
    // The emulator's latency is a sleep on the worker thread; the default
    // timer slack (50 us) would add itself to every one of them. Threads
    // inherit the slack, so the worker gets it too.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    tavrin::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    tavrin::PrintSummary(reporter);
    return 0;
}
