// Diagnostic log costs: the caller's cost of one LogMessage against a plain
// snprintf of the same line, lines per second reaching a real file, the cost
// of one append to the queue, and the memory a waiting line holds.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "doubles/memory_log_files.h"
#include "log/diagnostic_log.h"
#include "log/log_buffer.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_log_file_system.h"
#include "summary_reporter.h"

// Heap accounting for the bytes-per-line figure: what the allocator really
// hands out (malloc_usable_size), not just what was asked for.
namespace {
std::atomic<long long> gHeapBytes{0};

void* CountedAlloc(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        gHeapBytes.fetch_add(static_cast<long long>(malloc_usable_size(block)),
                             std::memory_order_relaxed);
    }
    return block;
}

// Kept out of line so the compiler does not pair an inlined free() with a
// visible operator new and warn about a mismatch that is intended here.
__attribute__((noinline)) void CountedFree(void* block) {
    if (block == nullptr) return;
    gHeapBytes.fetch_sub(static_cast<long long>(malloc_usable_size(block)),
                         std::memory_order_relaxed);
    std::free(block);
}
}  // namespace

#include "counted_operators.h"

namespace tavrin {
namespace {

// A typical line of the upgrade run: a few conversions, about 60 characters.
#define TYPICAL_MESSAGE "CDuvantDevice::WriteFirmware - chunk %u of %u, status 0x%x\n"

std::string BenchLogPath() {
    return "/tmp/tavrin-log-bench-" + std::to_string(getpid()) + ".log";
}

// Baseline: one snprintf of the whole stamped line into a stack buffer.
void BM_SnprintfLine(benchmark::State& state) {
    const LocalTime t = PosixClock().Now();
    unsigned chunk = 0;
    for (auto _ : state) {
        char line[4096];
        const int n = std::snprintf(line, sizeof line,
                                    "[%02d/%02d/%04d %02d:%02d:%02d:%03d] " TYPICAL_MESSAGE "\r\n",
                                    t.day, t.month, t.year, t.hour, t.minute, t.second,
                                    t.milliseconds, ++chunk, 4096u, 0x80000005u);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_SnprintfLine)->Repetitions(5)->ReportAggregatesOnly(false);

// The caller's cost of LogMessage while the writer drains to a real file:
// formatting, the clock, the entry, the queue lock and, now and then, waiting
// for the lock while the writer flushes a batch.
template <typename ClockType>
void LogMessageWithWriterRunning(benchmark::State& state, ClockType& clock) {
    PosixLogFileSystem files;
    DiagnosticLog log(clock, files);
    const std::string path = BenchLogPath();
    if (log.StartLog(path) != kLogOk) {
        state.SkipWithError("cannot open the log file");
        return;
    }
    unsigned chunk = 0;
    for (auto _ : state) log.LogMessage(TYPICAL_MESSAGE, ++chunk, 4096u, 0x80000005u);
    log.StopLog();
    files.DeleteLog(path);
}

void BM_LogMessage(benchmark::State& state) {
    PosixClock clock;
    LogMessageWithWriterRunning(state, clock);
}
BENCHMARK(BM_LogMessage)->Repetitions(5)->ReportAggregatesOnly(false);

// The same without the cost of localtime_r, to show where the time goes.
void BM_LogMessageFrozenClock(benchmark::State& state) {
    FixedClock clock(PosixClock().Now());
    LogMessageWithWriterRunning(state, clock);
}
BENCHMARK(BM_LogMessageFrozenClock);

// Lines per second from LogMessage to the file on disk, StopLog included.
void BM_LinesReachingTheFile(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    PosixClock clock;
    PosixLogFileSystem files;
    const std::string path = BenchLogPath();
    for (auto _ : state) {
        DiagnosticLog log(clock, files);
        if (log.StartLog(path) != kLogOk) {
            state.SkipWithError("cannot open the log file");
            break;
        }
        for (int i = 0; i < lines; ++i) log.LogMessage(TYPICAL_MESSAGE, i, lines, 0u);
        log.StopLog();
        // the log is always a file it creates: the next round needs the name free
        state.PauseTiming();
        files.DeleteLog(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_LinesReachingTheFile)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

// One append in the steady state of a running log: the buffer is emptied
// whenever it holds a batch's worth, as the writer's swap does, so its storage
// is reused and no append allocates.
void BM_AppendToAReusedBuffer(benchmark::State& state) {
    const std::string line =
        "[05/03/2014 09:07:03:045] CDuvantDevice::WriteFirmware - chunk 17 of 4096\n\r\n";
    const std::size_t batchBytes = static_cast<std::size_t>(state.range(0));
    LogBuffer queue;
    for (auto _ : state) {
        queue.Append(line.data(), line.size());
        if (queue.Size() >= batchBytes) queue.Clear();
    }
    state.counters["capacity_bytes"] = static_cast<double>(queue.Capacity());
}
BENCHMARK(BM_AppendToAReusedBuffer)->Arg(4 * 1024)->Arg(64 * 1024);

// Heap bytes held per waiting line, for a typical and for the longest line.
void BM_BytesPerQueuedLine(benchmark::State& state) {
    const std::size_t lineLength = static_cast<std::size_t>(state.range(0));
    const std::string line(lineLength, 'x');
    constexpr int kLines = 100000;
    double heapPerLine = 0;
    double heldPerLine = 0;
    for (auto _ : state) {
        LogBuffer queue;
        const long long before = gHeapBytes.load();
        for (int i = 0; i < kLines; ++i) queue.Append(line.data(), line.size());
        heapPerLine = static_cast<double>(gHeapBytes.load() - before) / kLines;
        heldPerLine = static_cast<double>(queue.Capacity()) / kLines;
    }
    state.counters["line_bytes"] = static_cast<double>(lineLength);
    state.counters["held_per_line"] = heldPerLine;
    // Usable size; glibc adds an 8-byte chunk header on top of it.
    state.counters["heap_per_line"] = heapPerLine;
    state.counters["limit_2x_plus_64"] = 2.0 * static_cast<double>(lineLength) + 64;
}
BENCHMARK(BM_BytesPerQueuedLine)->Arg(80)->Arg(1051)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    tavrin::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto* line = reporter.Find("BM_SnprintfLine");
    const auto* log = reporter.Find("BM_LogMessage");
    if (line != nullptr && log != nullptr) {
        std::printf(
            "\nLogMessage / snprintf of the same line (least of the repetitions, goal <= 1.5):\n"
            "  wall %.0f / %.0f ns = %.2f\n  cpu  %.0f / %.0f ns = %.2f\n",
            log->minRealNs, line->minRealNs, log->minRealNs / line->minRealNs, log->minCpuNs,
            line->minCpuNs, log->minCpuNs / line->minCpuNs);
    }
    return 0;
}
