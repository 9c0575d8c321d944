// Every outcome of a silent or progress run on the emulated Tavrin, with the
// scenario that brings it about and the exit code it ends with: the rows of
// tests/silent_outcomes.tsv, the one table that the end-to-end tests, the
// console program's, the record-and-replay round trips and tools/product-cases
// run, and that the documentation's exit-code tables are checked against.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ui_fixture.h"
#include "silent_outcomes_table.h"

namespace tavrin {

// Who runs a row (the table's "runs" column).
enum class SilentRunner { EndToEnd, Console, Replay, Product };

struct SilentRow {
    std::string name;
    std::string mode;      // "/s", "-s" or "/p"
    bool bothTransports;   // run on each transport; else the scenario says
    std::string scenario;  // without the transport when bothTransports
    bool missingImage;
    bool damagedImage;  // one bit of the carried image flipped
    std::int32_t exitCode;
    bool upgradeCompleted;  // end code 8: the re-detection decides
    TraceShape trace;
    std::vector<SilentRunner> runners;

    bool RunBy(SilentRunner runner) const {
        for (SilentRunner r : runners)
            if (r == runner) return true;
        return false;
    }
};

// One run of a row: its row and the whole scenario (with its transport).
struct SilentRun {
    SilentRow row;
    std::string scenario;
    std::string name;  // the row's, with the transport when it runs on both
};

// How a test's parameter shows in its name and its failures.
inline void PrintTo(const SilentRun& run, std::ostream* out) {
    *out << run.row.mode << " " << run.scenario;
}

namespace silent_outcomes_detail {

inline std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? end : end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

inline TraceShape ParseTrace(const std::string& cell, bool* ok) {
    const std::vector<std::string> parts = Split(cell, ':');
    struct Named {
        const char* name;
        TraceShape::Kind kind;
    };
    const Named kinds[] = {{"NoUpgrade", TraceShape::NoUpgrade},
                           {"StartRefused", TraceShape::StartRefused},
                           {"Aborted", TraceShape::Aborted},
                           {"Completed", TraceShape::Completed},
                           {"CompletedNotBack", TraceShape::CompletedNotBack},
                           {"CompletionFailed", TraceShape::CompletionFailed}};
    TraceShape shape;
    *ok = cell == "-";
    for (const Named& named : kinds) {
        if (parts[0] != named.name) continue;
        shape.kind = named.kind;
        *ok = parts.size() == 1 || (parts.size() == 2 && !parts[1].empty());
        if (parts.size() == 2) shape.count = static_cast<std::uint32_t>(std::atoi(parts[1].c_str()));
    }
    return shape;
}

struct Table {
    std::vector<SilentRow> rows;
    std::vector<std::string> faults;  // each naming its line
};

inline Table ParseTable() {
    Table table;
    std::vector<SilentRow>& rows = table.rows;
    std::istringstream lines(kSilentOutcomesTable);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> cells = Split(line, '\t');
        const auto fault = [&](const std::string& what) {
            table.faults.push_back("tests/silent_outcomes.tsv line " + std::to_string(number) + ": " +
                                   what);
        };
        if (cells.size() != 10) {
            fault("not 10 cells");
            continue;
        }
        SilentRow row;
        row.name = cells[0];
        row.mode = cells[1];
        if (row.mode != "/s" && row.mode != "-s" && row.mode != "/p") fault("mode " + row.mode);
        row.bothTransports = cells[2] == "both";
        if (!row.bothTransports && cells[2] != "as-is") fault("transport " + cells[2]);
        row.scenario = cells[3];
        row.missingImage = cells[4] == "missing";
        row.damagedImage = cells[4] == "damaged";
        if (!row.missingImage && !row.damagedImage && cells[4] != "carried")
            fault("image " + cells[4]);
        row.exitCode = static_cast<std::int32_t>(std::strtoul(cells[5].c_str(), nullptr, 16));
        row.upgradeCompleted = cells[6] == "complete";
        bool traceOk = false;
        row.trace = ParseTrace(cells[7], &traceOk);
        if (!traceOk) fault("trace " + cells[7]);
        for (const std::string& runner : Split(cells[8], ',')) {
            if (runner == "e2e") row.runners.push_back(SilentRunner::EndToEnd);
            else if (runner == "console") row.runners.push_back(SilentRunner::Console);
            else if (runner == "replay") row.runners.push_back(SilentRunner::Replay);
            else if (runner == "product") row.runners.push_back(SilentRunner::Product);
            else fault("runner " + runner);
        }
        // What a runner checks must be written: the log line for e2e and the
        // console, the requests for e2e; and only a silent run is theirs.
        const bool readsLog = row.RunBy(SilentRunner::EndToEnd) || row.RunBy(SilentRunner::Console);
        if (readsLog && cells[6] != "abort" && cells[6] != "complete") fault("ends " + cells[6]);
        if (row.RunBy(SilentRunner::EndToEnd) && cells[7] == "-") fault("e2e needs the trace");
        if (readsLog && row.mode == "/p") fault("e2e and console run /s only");
        if (row.RunBy(SilentRunner::Product) == (cells[9] == "-")) fault("product name " + cells[9]);
        rows.push_back(row);
    }
    return table;
}

inline const Table& TheTable() {
    static const Table table = ParseTable();
    return table;
}

}  // namespace silent_outcomes_detail

// Every row of the table, read once.
inline const std::vector<SilentRow>& SilentRows() {
    return silent_outcomes_detail::TheTable().rows;
}

// What is wrong with the table's lines; a test requires none.
inline const std::vector<std::string>& SilentTableFaults() {
    return silent_outcomes_detail::TheTable().faults;
}

// The runs of the rows `runner` runs: a row on both transports once on each.
inline std::vector<SilentRun> SilentRunsFor(SilentRunner runner) {
    std::vector<SilentRun> runs;
    for (const SilentRow& row : SilentRows()) {
        if (!row.RunBy(runner)) continue;
        if (!row.bothTransports) {
            runs.push_back({row, row.scenario, row.name});
            continue;
        }
        runs.push_back({row, "transport=legacy;" + row.scenario, row.name + "Legacy"});
        runs.push_back({row, "transport=avstream;" + row.scenario, row.name + "AvStream"});
    }
    return runs;
}

}  // namespace tavrin
