// tavrin-query: the read-only query against the emulated Tavrin that the
// TAVRIN_EMU variable describes (as tavrin-upgrade reads it). Prints one
// line (or, with --json, one JSON object) and ends with the detection
// answer; it sends the device nothing but the information request.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/flash_app.h"
#include "emulator/emulator.h"
#include "log/diagnostic_log.h"
#include "platform/console/exit_status.h"
#include "platform/posix/embedded_resources.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_log_file_system.h"
#include "platform/posix/posix_process_host.h"
#include "platform/posix/standard_streams.h"
#include "platform/shown_text.h"
#include "programs/emulated_run.h"
#include "query/device_query.h"
#include "query/query_arguments.h"
#include "query/query_report.h"

namespace {

constexpr const char* kProgramName = "tavrin-query";
// The version record is the product's: the query reads the one tavrin-upgrade carries.
constexpr const char* kProductName = "tavrin-upgrade";

// The query's own codes pass as they are; the upgrade's are folded as
// tavrin-upgrade folds them (0x8000000n to 80 + n, -1 to 255).
int QueryExitStatus(std::int32_t code) {
    if (code == tavrin::kQueryUpgradeDue || code == tavrin::kQueryBusy) return code;
    return tavrin::ExitStatusFromCode(code);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavrin;
    if (!AttachClosedStandardStreams()) return kCannotStartStatus;
    signal(SIGPIPE, SIG_IGN);  // a reader gone away loses the line, nothing more

    const QueryArguments arguments =
        ParseQueryArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!arguments.error.empty()) {
        std::cerr << kProgramName << ": " << TerminalSafe(arguments.error) << '\n';
        return QueryExitStatus(kQueryUnanswered);
    }
    if (!arguments.productPath.empty()) {
        std::cerr << kProgramName << ": the carried version is compiled in; no product path here\n";
        return QueryExitStatus(kQueryUnanswered);
    }

    PosixClock realClock;
    const char* const scenario = std::getenv("TAVRIN_EMU");
    std::string error;
    std::unique_ptr<Emulator> emulator =
        Emulator::FromText(scenario != nullptr ? scenario : "", realClock, &error);
    if (!emulator) {
        std::cerr << kProgramName << ": " << TerminalSafe(error) << '\n';
        return kBadScenarioStatus;
    }

    EmbeddedResources resources(kProductName);
    FixedFileVersion record;
    std::optional<FixedFileVersion> carried;
    if (resources.ReadFixedFileVersion(&record)) carried = record;

    // The log is never started: the query leaves no file behind.
    PosixLogFileSystem logFiles;
    DiagnosticLog log(emulator->clock(), logFiles);
    PosixProcessHost process;
    const DeviceSide device = emulator->deviceSide();
    const std::string lock =
        emulator->scenario().lock.empty() ? kSingleInstanceMutexName : emulator->scenario().lock;
    const QueryAnswer answer = QueryDevice(QuerySetting{device, process, lock, carried}, log);

    std::cout << (arguments.json ? QueryJson(answer) : QueryLine(answer)) << std::endl;
    return QueryExitStatus(QueryExitCode(answer));
}
