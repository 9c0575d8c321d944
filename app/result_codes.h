// Outcomes with which a run can end; after end code 3 the dialog's
// ResultCode is the process exit code.
#pragma once

#include <cstdint>

namespace tavrin {

constexpr std::int32_t ResultSuccess = 0;
constexpr std::int32_t ResultSameVersion = 1;
constexpr std::int32_t ResultDeviceNewer = 2;
constexpr std::int32_t ResultDriverNotLoaded = -1;
// An exception ended the run; negative, so the run keeps its log.
constexpr std::int32_t ResultRunAborted = -1;
constexpr std::int32_t ResultNoDevice = static_cast<std::int32_t>(0x80000001u);
constexpr std::int32_t ResultUnsupportedDevice = static_cast<std::int32_t>(0x80000002u);
constexpr std::int32_t ResultMoreThanOneDevice = static_cast<std::int32_t>(0x80000003u);
constexpr std::int32_t ResultPlayerRunning = static_cast<std::int32_t>(0x80000004u);
constexpr std::int32_t ResultWriteFailed = static_cast<std::int32_t>(0x80000005u);
constexpr std::int32_t ResultStartFailed = static_cast<std::int32_t>(0x80000006u);
constexpr std::int32_t ResultUpgradeFailed = static_cast<std::int32_t>(0x80000007u);
constexpr std::int32_t ResultUpgradeNotAllowed = static_cast<std::int32_t>(0x80000008u);

}  // namespace tavrin
