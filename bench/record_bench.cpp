// The cost of recording, per device request: one information request on the
// emulated Tavrin through the platform a run gets from RecordingIfAsked,
// with TAVRIN_RECORD unset (the emulator's own roles, nothing wrapped) and
// set (every request also written as a line, here to /dev/null).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "doubles/stand_ins.h"
#include "emulator/driver_codes.h"
#include "emulator/emulator.h"
#include "emulator/render_filters.h"
#include "log/diagnostic_log.h"
#include "platform/posix/embedded_resources.h"
#include "platform/posix/posix_log_file_system.h"
#include "record/recorder.h"

namespace tavrin {
namespace {

void BM_InfoRequest(benchmark::State& state) {
    const bool recording = state.range(0) != 0;
    VirtualClock clock;
    std::string error;
    auto emulator = Emulator::FromText("transport=legacy", clock, &error);
    if (!emulator) std::abort();
    PosixLogFileSystem logFiles;
    StandInProcessHost host;
    EmbeddedResources resources;
    NoDialogs screen;
    const Platform base{
        emulator->deviceSide(),
        {logFiles, host, resources, screen}};
    DiagnosticLog log(clock, logFiles);
    std::unique_ptr<Recorder> recorder;
    Platform platform =
        RecordingIfAsked(base, recording ? "/dev/null" : nullptr, log, &recorder);

    const OsHandle handle = platform.io.Open(kLegacyDevicePath);
    unsigned char info[emu::kLegacyInfoSize] = {};
    info[0] = static_cast<unsigned char>(emu::kLegacyInfoSize);
    for (auto _ : state) {
        const IoResult result = platform.io.Control(handle, emu::kIoctlInfo, info, sizeof info,
                                                    info, sizeof info);
        benchmark::DoNotOptimize(result);
    }
    platform.io.Close(handle);
}
BENCHMARK(BM_InfoRequest)->ArgName("recording")->Arg(0)->Arg(1);

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
