/*
 * Runs the whole program in one process against an emulator built from a text description, and
 * boils down what it left to plain values that tests can compare. RunProgram builds the emulator
 * first, then the log store, process host, resources and UI, and ties them by reference into one
 * platform, which may be wrapped by a recorder before the program starts. When the program
 * returns, its last opened log is read back without time stamps, and a replay, if there is one,
 * gives its verdict.
 */
#include "core/recorded_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "app/flash_app.h"
#include "core/silent_outcomes.h"
#include "core/ui_fixture.h"
#include "emulator/emulator.h"
#include "platform/result_codes.h"
#include "record/recorder.h"
#include "record/recording_format.h"
#include "support/occurrences.h"
#include "support/program_resources.h"
#include "support/scripted_io.h"
#include "support/test_files.h"
#include "support/trace_calls.h"

namespace tavrin {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Only "\n" splits, so "a\r\nb\r\n" gives "a\r" and "b\r": the carriage returns stay and the
    // final line end adds no empty line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string Unstamped(const std::string& log) {
    static const std::regex kStamp(R"(\[\d\d/\d\d/\d{4} \d\d:\d\d:\d\d:\d{3}\] )");
    return std::regex_replace(log, kStamp, "");
}

RunResult RunProgram(const std::string& emu, const std::vector<std::string>& arguments,
                     const RunOptions& options) {
    RunResult result;
    VirtualClock unusedRealClock;
    std::string error;
    const std::unique_ptr<Emulator> emulator = Emulator::FromText(emu, unusedRealClock, &error);
    EXPECT_NE(emulator, nullptr) << error;
    // EXPECT_NE records the failure but does not leave the function, so this return is what keeps
    // a null emulator from being used below; the caller then gets a default result with exit code
    // 0.
    if (!emulator) return result;

    MemoryLogFileSystem memoryLogs;
    TeeLogFileSystem logFiles(memoryLogs);
    StandInProcessHost processHost;
    const std::unique_ptr<Resources> programResources = MakeProgramResources();
    ResourcesOverride resources(*programResources);
    if (!options.image.empty()) resources.UseImage(options.image);
    FakeUi ui;
    const Platform base{
        emulator->deviceSide(),
        {logFiles, processHost, resources, ui}};
    DiagnosticLog log(base.clock, logFiles);
    // The recorder is owned here because the platform may refer to its wrappers for the whole run;
    // declared after the log and the base, it is destroyed before them.
    std::unique_ptr<Recorder> recorder;
    Platform platform = RecordingIfAsked(base, options.recordTo.c_str(), log, &recorder);

    result.exitCode = RunFlashApp(
        platform, log,
        [&]() -> std::unique_ptr<MainDialog> { return std::make_unique<CFlashDlg>(platform, log); },
        arguments, "Global\\tavrin-record-test");
    result.log = Unstamped(logFiles.Written(logFiles.LastOpened()));
    // Without a replay both flags stay false, so replayClean has a meaning only when replayed is
    // true.
    if (emulator->replay() != nullptr) {
        result.replayed = true;
        result.replayClean = emulator->replay()->Finish(&result.replayMessage);
    }
    return result;
}

// The call number (from 1) of the first line where two recordings ask

}  // namespace tavrin
