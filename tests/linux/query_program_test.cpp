// tavrin-query as a process against the emulated Tavrin, beside
// tavrin-upgrade /s on the same scenarios: its line, its exit status (the
// detection answer), and that its device trace holds nothing but reads.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ui_fixture.h"
#include "linux/program_process.h"
#include "platform/posix/posix_process_host.h"
#include "support/test_files.h"

namespace tavrin {
namespace {

// A folder and a single-instance lock of the test's own.
class QueryProgram : public ::testing::Test {
  protected:
    // The lock name carries the process id and the test's name, so two tests, or two runs of the
    // tests at once, do not block each other.
    void SetUp() override {
        folder_ = FreshTestPath("query-", "dir");
        // create_directories returns true only when it made a folder, so one left over from
        // elsewhere fails the set-up instead of mixing its files in.
        ASSERT_TRUE(std::filesystem::create_directories(folder_));
        lock_ = "tavrin-query-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        // With an error code the removal reports failure without throwing, so the clean-up cannot
        // fail a test.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    ProgramResult Run(const char* program, const std::vector<std::string>& arguments,
                      const std::string& scenario, const std::string& trace) {
        // Cases reuse the same trace names, so the old file goes first and Trace() cannot count an
        // earlier run's requests. Removing a file that is not there is no error.
        std::filesystem::remove(folder_ + "/" + trace);
        // "transport=none" becomes "transport=none;trace=query.jsonl;lock=..."; an empty scenario
        // adds no leading ";". The trace name is relative and lands in folder_ because the program
        // is started there.
        const std::string emu =
            (scenario.empty() ? scenario : scenario + ";") + "trace=" + trace + ";lock=" + lock_;
        return RunProgramProcess(program, ProgramSetup{arguments, {"TAVRIN_EMU=" + emu}, folder_, ""});
    }

    // Reads a trace that Run() left in folder_, one request per line; blank lines are dropped
    // before parsing.
    std::vector<TracedRequest> Trace(const std::string& name) const {
        std::vector<std::string> lines;
        std::istringstream text(ReadFile(folder_ + "/" + name));
        for (std::string line; std::getline(text, line);)
            if (!line.empty()) lines.push_back(line);
        return ParseTrace(lines);
    }

    std::string folder_;
    // Both programs get this name through Run(), and a test can take the same lock itself to stand
    // in for a running upgrade.
    std::string lock_;
};

struct ProgramCase {
    const char* scenario;
    // 3 when an upgrade is due, 0 when the device has the same or a newer version, 81 or 82 when
    // no answer applies.
    int queryStatus;
    const char* verdict;
    int upgradeStatus;  // tavrin-upgrade /s on the same device
};

// clang-format off
const ProgramCase kProgramCases[] = {
    {"transport=legacy;firmware=01001B58",   3,  "verdict=upgrade-due",    0},
    {"transport=avstream;firmware=01001B58", 3,  "verdict=upgrade-due",    0},
    {"transport=legacy;firmware=01001B59",   0,  "verdict=up-to-date",     1},
    {"transport=avstream;firmware=01001B5A", 0,  "verdict=device-newer",   2},
    {"transport=avstream;product=7A10",      82, "verdict=not-applicable reason=product-not-accepted", 82},
    {"transport=none",                       81, "verdict=not-applicable reason=no-device", 81},
    {"transport=legacy;fail=info",           82, "verdict=not-applicable reason=information-refused", 82},
};
// clang-format on

TEST_F(QueryProgram, AnswersWhatTheSilentRunThenDoes) {
    for (const ProgramCase& c : kProgramCases) {
        SCOPED_TRACE(c.scenario);
        const ProgramResult query = Run(TAVRIN_QUERY_PROGRAM, {}, c.scenario, "query.jsonl");
        EXPECT_EQ(query.status, c.queryStatus) << query.err;
        // Matches at position 0 only, and the added space makes the verdict end there, so a longer
        // word with the same beginning does not pass.
        EXPECT_EQ(query.out.rfind(std::string(c.verdict) + " ", 0), 0u) << query.out;
        EXPECT_EQ(std::count(query.out.begin(), query.out.end(), '\n'), 1) << query.out;
        for (const TracedRequest& request : Trace("query.jsonl"))
            EXPECT_TRUE(request.op == "open" || request.op == "close" || request.op == "info")
                << request.op;

        // Runs after the query on the same scenario, with a trace of its own so the two programs'
        // requests stay apart.
        const ProgramResult upgrade = Run(TAVRIN_CONSOLE_PROGRAM, {"/s"}, c.scenario, "upgrade.jsonl");
        EXPECT_EQ(upgrade.status, c.upgradeStatus);
        // Checked both ways: firmware 01001B58 gives query status 3 and needs a "start" request,
        // while 01001B59 gives 0 and must have none.
        EXPECT_EQ(CountOp(Trace("upgrade.jsonl"), "start") > 0, c.queryStatus == 3);
    }
}

TEST_F(QueryProgram, JsonCarriesTheSameAnswer) {
    const ProgramResult query =
        Run(TAVRIN_QUERY_PROGRAM, {"--json"}, "transport=legacy;firmware=01001B58", "q.jsonl");
    EXPECT_EQ(query.status, 3);
    // parse throws on anything but a single JSON value, so stray text around the answer fails the
    // test.
    const nlohmann::json answer = nlohmann::json::parse(query.out);
    EXPECT_EQ(answer["verdict"], "upgrade-due");
    EXPECT_EQ(answer["transport"], "legacy");
    EXPECT_EQ(answer["product"], "7A02");  // the emulated Tavrin's own
    // The last part is one below the carried 131025, in line with the verdict upgrade-due.
    EXPECT_EQ(answer["device_version"], "1.0.131024");
    EXPECT_EQ(answer["carried_version"], "1.0.131025");
    EXPECT_EQ(answer["exit_code"], 3);
    // the query leaves nothing but its trace behind: no log
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename(), "q.jsonl");
}

TEST_F(QueryProgram, WhileAnUpgradeHoldsTheLockItSaysSoAndAsksNothing) {
    PosixProcessHost holder;
    // Starts as true, so the check below passes only if the call itself wrote false.
    bool alreadyExists = true;
    ASSERT_TRUE(holder.CreateSingleInstanceMutex(lock_, &alreadyExists));
    ASSERT_FALSE(alreadyExists);
    const ProgramResult query =
        Run(TAVRIN_QUERY_PROGRAM, {}, "transport=legacy;firmware=01001B58", "q.jsonl");
    EXPECT_EQ(query.status, 4);
    EXPECT_EQ(query.out.rfind("verdict=busy ", 0), 0u) << query.out;
    // Not even an "open" may appear: the lock has to be tried before the device is touched.
    EXPECT_TRUE(Trace("q.jsonl").empty());
}

TEST_F(QueryProgram, AWrongCommandLineOrScenarioIsRefused) {
    // /s belongs to tavrin-upgrade; the query must refuse it rather than ignore it.
    const ProgramResult option = Run(TAVRIN_QUERY_PROGRAM, {"/s"}, "", "q.jsonl");
    EXPECT_EQ(option.status, 255);
    EXPECT_NE(option.err.find("unknown option /s"), std::string::npos) << option.err;
    EXPECT_TRUE(option.out.empty());

    // The scenario's firmware value is not hexadecimal. This ends with 64, apart from the 255 of a
    // wrong option, and again prints no verdict on standard output.
    const ProgramResult scenario = Run(TAVRIN_QUERY_PROGRAM, {}, "firmware=nothex", "q.jsonl");
    EXPECT_EQ(scenario.status, 64);
    EXPECT_TRUE(scenario.out.empty());
}

}  // namespace
}  // namespace tavrin
