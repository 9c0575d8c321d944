// The one table of the codes a run can end with: each code's name, the
// status the Linux program exits with for it (a Linux status has 8 bits) and
// whether a silent run (/s, /p) of this version can end with it. After end
// code 3 the dialog's ResultCode is the process exit code.
//
// Everything else reads these rows: the constants below, the Linux exit
// status (platform/console/exit_status.cpp), tools/exit-status.sh (which
// reads the ROW lines of this file as text: keep one row a line, the code as
// eight hex digits) and the tests. A new code is a row here, the code that
// ends a run with it, and its line in the exit-code tables of README.md and
// docs/deployment.md, which tests/linux/docs_exit_codes_test.cpp holds to
// these rows.
#pragma once

#include <cstdint>

namespace tavrin {

// clang-format off
// ROW(name, code, Linux status, silent runs end with it)
// Linux statuses: 0, 1 and 2 stay; 0x8000000n becomes 80 + n, clear of the
// shell's 128 + n for a process ended by signal n; -1 becomes 255.
#define TAVRIN_RESULT_CODES(ROW)                                 \
    ROW(ResultSuccess,           0x00000000u,   0, true)         \
    ROW(ResultSameVersion,       0x00000001u,   1, true)         \
    ROW(ResultDeviceNewer,       0x00000002u,   2, true)         \
    ROW(ResultDriverNotLoaded,   0xFFFFFFFFu, 255, true)         \
    ROW(ResultNoDevice,          0x80000001u,  81, true)         \
    ROW(ResultUnsupportedDevice, 0x80000002u,  82, true)         \
    ROW(ResultMoreThanOneDevice, 0x80000003u,  83, false)        \
    ROW(ResultPlayerRunning,     0x80000004u,  84, true)         \
    ROW(ResultWriteFailed,       0x80000005u,  85, true)         \
    ROW(ResultStartFailed,       0x80000006u,  86, true)         \
    ROW(ResultUpgradeFailed,     0x80000007u,  87, true)         \
    ROW(ResultUpgradeNotAllowed, 0x80000008u,  88, false)
// clang-format on

#define TAVRIN_RESULT_CONSTANT(name, code, linuxStatus, silent) \
    constexpr std::int32_t name = static_cast<std::int32_t>(code);
TAVRIN_RESULT_CODES(TAVRIN_RESULT_CONSTANT)
#undef TAVRIN_RESULT_CONSTANT

// An exception ended the run, or a silent run could not run (no lock, no
// dialog): the driver's -1, one row; negative, so the run keeps its log.
constexpr std::int32_t ResultRunAborted = ResultDriverNotLoaded;

struct ResultCodeRow {
    std::int32_t code;
    const char* name;
    int linuxStatus;
    bool endsSilentRuns;  // false: this version never ends a silent run with it
};

#define TAVRIN_RESULT_ROW(name, code, linuxStatus, silent) \
    {static_cast<std::int32_t>(code), #name, linuxStatus, silent},
inline constexpr ResultCodeRow kResultCodes[] = {TAVRIN_RESULT_CODES(TAVRIN_RESULT_ROW)};
#undef TAVRIN_RESULT_ROW

// The row of `code`; null for a code no run ends with.
constexpr const ResultCodeRow* FindResultCode(std::int32_t code) {
    for (const ResultCodeRow& row : kResultCodes)
        if (row.code == code) return &row;
    return nullptr;
}

// Exit statuses of the programs' own that no run's code becomes (the
// sysexits values); the emulator-backed and recording programs on Windows
// end with them too.
// 64 (EX_USAGE): a wrong scenario, or a recording that could never be made.
constexpr int kBadScenarioStatus = 64;
// 65 (EX_DATAERR): the run did not ask what the replayed recording holds.
constexpr int kReplayDifferStatus = 65;
// 71 (EX_OSERR): the Linux program has no usable standard descriptors.
constexpr int kCannotStartStatus = 71;
inline constexpr int kOwnStatuses[] = {kBadScenarioStatus, kReplayDifferStatus, kCannotStartStatus};

}  // namespace tavrin
