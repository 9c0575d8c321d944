// The read-only query against the silent upgrade on the same emulated
// devices: on both transports and in every version and product case the
// query's verdict is what the silent run then does, "upgrade due" exactly
// where the run writes, and the query itself sends nothing but the
// information request.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/result_codes.h"
#include "core/ui_fixture.h"
#include "query/device_query.h"
#include "query/query_report.h"

namespace tavrin {
namespace {

// Each table row pairs an emulated device's scenario with an expected verdict and reason, and is
// expanded into one run per transport. The parameterized test puts each run to two separate rigs,
// the query on one and the silent upgrade on the other, then compares the query's answer with the
// upgrade's exit code and recorded device requests. Separate tests cover the cases in which the
// query stops before touching the device, and the exact text of both report formats. The request
// trace is the evidence throughout: it shows what reached the device, whatever the verdict claims.
struct QueryCase {
    const char* name;
    const char* scenario;  // without the transport when onBoth
    // True makes two runs of the row, with the transport put in front of the scenario; false uses
    // the scenario as it stands, so it must name its own transport.
    bool onBoth;
    QueryVerdict verdict;
    // Stays None unless the verdict is NotApplicable.
    NotApplicableReason reason;
};

// clang-format off
const QueryCase kQueryCases[] = {
    // the carried image is 1.0 of 25 Oct 2013 (date 0x1B59)
    {"OlderDate",          "firmware=01001B58",             true,  QueryVerdict::UpgradeDue,    NotApplicableReason::None},
    {"SameVersion",        "firmware=01001B59",             true,  QueryVerdict::UpToDate,      NotApplicableReason::None},
    {"LaterDate",          "firmware=01001B5A",             true,  QueryVerdict::DeviceNewer,   NotApplicableReason::None},
    {"HigherMinorOlderDate", "firmware=01051B58",           true,  QueryVerdict::UpgradeDue,    NotApplicableReason::None},
    {"HigherMinorSameDate", "firmware=01031B59",            true,  QueryVerdict::UpToDate,      NotApplicableReason::None},
    {"HigherMajorSameDate", "firmware=02001B59",            true,  QueryVerdict::UpToDate,      NotApplicableReason::None},
    {"SecondProduct",      "product=7A02;firmware=01001B58", true, QueryVerdict::UpgradeDue,    NotApplicableReason::None},
    {"ThirdProductNewer",  "product=7A03;firmware=01001B5A", true, QueryVerdict::DeviceNewer,   NotApplicableReason::None},
    {"SmallChunkProduct",  "product=7A10;firmware=01001B58", true, QueryVerdict::NotApplicable, NotApplicableReason::ProductNotAccepted},
    {"UnknownProduct",     "product=1234;firmware=01001B58", true, QueryVerdict::NotApplicable, NotApplicableReason::ProductNotAccepted},
    {"NoDevice",           "transport=none",                false, QueryVerdict::NotApplicable, NotApplicableReason::NoDevice},
    {"InfoRefusedLegacy",  "transport=legacy;fail=info",    false, QueryVerdict::NotApplicable, NotApplicableReason::InformationRefused},
    // the filter that does not answer is never found
    {"InfoRefusedAvstream", "transport=avstream;fail=info", false, QueryVerdict::NotApplicable, NotApplicableReason::NoDevice},
};
// clang-format on

struct QueryRun {
    // A copy of the row; its strings are literals, so the pointers stay valid for the whole test
    // program.
    QueryCase row;
    std::string scenario;
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
};

// Ten rows run on both transports and three on their own, which gives 23 runs. OlderDate, for
// example, becomes OlderDate_legacy with "transport=legacy;firmware=01001B58" and
// OlderDate_avstream with the same firmware.
std::vector<QueryRun> QueryRuns() {
    std::vector<QueryRun> runs;
    for (const QueryCase& row : kQueryCases) {
        if (!row.onBoth) {
            runs.push_back({row, row.scenario, row.name});
            continue;
        }
        for (const char* transport : {"legacy", "avstream"}) {
            runs.push_back({row, std::string("transport=") + transport + ";" + row.scenario,
                            std::string(row.name) + "_" + transport});
        }
    }
    return runs;
}

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside
// QueryRun; failures then show the scenario instead of the struct's raw bytes.
void PrintTo(const QueryRun& run, std::ostream* out) {
    *out << run.scenario;
}

// An unreadable record becomes an empty optional, which the query must answer with Unanswered
// instead of comparing against a blank version.
std::optional<FixedFileVersion> CarriedRecord(Resources& resources) {
    FixedFileVersion record;
    if (!resources.ReadFixedFileVersion(&record)) return std::nullopt;
    return record;
}

// The carried record is read while the setting is built, before QueryDevice runs, so even an
// answer given without reaching the device can report the carried version.
QueryAnswer Query(UiRig& rig) {
    return QueryDevice(
        QuerySetting{*rig.platform, rig.processHost, "query-test", CarriedRecord(*rig.resources)},
        rig.log);
}

// A list of permitted operations, not of forbidden ones: a request of a new kind fails the check
// until it is added here. An empty trace passes.
bool OnlyReads(const std::vector<TracedRequest>& requests) {
    for (const TracedRequest& request : requests) {
        if (request.op != "open" && request.op != "close" && request.op != "info") return false;
    }
    return true;
}

// An abort counts as well, so a download that was begun and given up is still a write.
bool Wrote(const std::vector<TracedRequest>& requests) {
    return CountOp(requests, "start") + CountOp(requests, "data") + CountOp(requests, "stop") +
               CountOp(requests, "abort") >
           0;
}

class QueryAgainstSilentRun : public ::testing::TestWithParam<QueryRun> {};

TEST_P(QueryAgainstSilentRun, VerdictIsWhatTheSilentRunThenDoes) {
    const QueryRun& run = GetParam();

    UiRig queried(run.scenario);
    const QueryAnswer answer = Query(queried);
    EXPECT_EQ(answer.verdict, run.row.verdict) << QueryLine(answer);
    EXPECT_EQ(answer.reason, run.row.reason) << QueryLine(answer);
    EXPECT_TRUE(OnlyReads(queried.Requests()));
    // A handle left open by the query would show here, even though its requests were all reads.
    EXPECT_EQ(queried.emulator->OpenHandleCount(), 0u);
    EXPECT_TRUE(queried.ui.Boxes().empty());

    // A fresh rig from the same scenario: nothing the query did can influence the upgrade, and its
    // requests stay out of the trace checked below.
    UiRig upgraded(run.scenario);
    const std::int32_t exitCode = upgraded.RunApp({"/s"});
    // Checked in both directions: an upgrade due must write, and under any other verdict not one
    // of the four writing operations may appear.
    EXPECT_EQ(answer.verdict == QueryVerdict::UpgradeDue, Wrote(upgraded.Requests()))
        << QueryLine(answer) << " / exit 0x" << std::hex << exitCode;
    switch (answer.verdict) {
        case QueryVerdict::UpgradeDue:
            EXPECT_EQ(exitCode, ResultSuccess);
            EXPECT_EQ(QueryExitCode(answer), kQueryUpgradeDue);
            break;
        // The silent run tells the same version from a newer device by its exit code; the query
        // folds both into kQueryNothingDue, and only the verdict keeps them apart.
        case QueryVerdict::UpToDate:
            EXPECT_EQ(exitCode, ResultSameVersion);
            EXPECT_EQ(QueryExitCode(answer), kQueryNothingDue);
            break;
        case QueryVerdict::DeviceNewer:
            EXPECT_EQ(exitCode, ResultDeviceNewer);
            EXPECT_EQ(QueryExitCode(answer), kQueryNothingDue);
            break;
        default:  // not applicable: the query ends with the code the silent run ends with
            EXPECT_EQ(QueryExitCode(answer), exitCode) << QueryLine(answer);
            // Failure codes have the top bit set, so they are negative as a signed 32-bit number.
            EXPECT_LT(exitCode, 0);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Query, QueryAgainstSilentRun, ::testing::ValuesIn(QueryRuns()),
                         [](const ::testing::TestParamInfo<QueryRun>& info) {
                             return info.param.name;
                         });

TEST(QueryDevice, WhileTheLockIsHeldTheDeviceIsNotTouched) {
    UiRig rig("transport=legacy;firmware=01001B58");
    rig.processHost.taken = true;
    const QueryAnswer answer = Query(rig);
    EXPECT_EQ(answer.verdict, QueryVerdict::Busy);
    EXPECT_EQ(QueryExitCode(answer), kQueryBusy);
    // Not even an open is allowed, since whoever holds the lock may be using the device.
    EXPECT_TRUE(rig.Requests().empty());
    // "device=-" means that nobody looked, unlike "device=none" for a search that found nothing.
    EXPECT_EQ(QueryLine(answer),
              "verdict=busy device=- transport=- product=- device-version=- "
              "carried-version=1.0.131025");
}

TEST(QueryDevice, WithoutTheLockOrTheCarriedVersionNothingIsAnswered) {
    UiRig noLock("transport=legacy;firmware=01001B58");
    // A lock that cannot be created is not the same as one already held: the verdict is
    // Unanswered, not Busy.
    noLock.processHost.creatable = false;
    const QueryAnswer lockless = Query(noLock);
    EXPECT_EQ(lockless.verdict, QueryVerdict::Unanswered);
    EXPECT_EQ(QueryExitCode(lockless), kQueryUnanswered);
    EXPECT_TRUE(noLock.Requests().empty());

    UiRig noRecord("transport=legacy;firmware=01001B58");
    noRecord.resources->FailVersion();
    const QueryAnswer recordless = Query(noRecord);
    EXPECT_EQ(recordless.verdict, QueryVerdict::Unanswered);
    EXPECT_TRUE(noRecord.Requests().empty());
    // the lock is not even taken: a query that cannot answer keeps no upgrade out
    EXPECT_TRUE(noRecord.processHost.calls.empty());
    EXPECT_NE(QueryLine(recordless).find("problem=\"the carried version cannot be read\""),
              std::string::npos);
}

TEST(QueryReport, LineAndJsonSayTheSameFacts) {
    UiRig rig("transport=avstream;product=7A02;firmware=01001B58");
    const QueryAnswer answer = Query(rig);
    // In firmware 01001B58 the upper half gives 1.0 and the lower half the date, 0x1B58 being 24
    // October 2013, hence 1.0.131024: one day older than the carried 131025.
    EXPECT_EQ(QueryLine(answer),
              "verdict=upgrade-due device=found transport=avstream product=7A02 "
              "device-version=1.0.131024 carried-version=1.0.131025");
    EXPECT_EQ(QueryJson(answer),
              "{\"verdict\":\"upgrade-due\",\"reason\":null,\"exit_code\":3,"
              "\"device_found\":true,\"transport\":\"avstream\",\"product\":\"7A02\","
              "\"product_accepted\":true,\"device_version\":\"1.0.131024\","
              "\"device_firmware\":\"0x01001B58\",\"carried_version\":\"1.0.131025\","
              "\"problem\":null}");

    UiRig none("transport=none");
    const QueryAnswer nothing = Query(none);
    EXPECT_EQ(QueryLine(nothing),
              "verdict=not-applicable reason=no-device device=none transport=- product=- "
              "device-version=- carried-version=1.0.131025");
    // Facts that were never learned are null, so product_accepted is not false here. The exit code
    // is 0x80000001 printed as a signed number.
    EXPECT_EQ(QueryJson(nothing),
              "{\"verdict\":\"not-applicable\",\"reason\":\"no-device\",\"exit_code\":-2147483647,"
              "\"device_found\":false,\"transport\":null,\"product\":null,"
              "\"product_accepted\":null,\"device_version\":null,\"device_firmware\":null,"
              "\"carried_version\":\"1.0.131025\",\"problem\":null}");
}

}  // namespace
}  // namespace tavrin
