// How a query's answer leaves the program: the exit code a detection rule
// reads, one line of words for a script, or one JSON object for an
// inventory.
#pragma once

#include <cstdint>
#include <string>

#include "query/device_query.h"

namespace tavrin {

// Nothing to do: the device runs the carried version or a later one.
constexpr std::int32_t kQueryNothingDue = 0;
// A silent upgrade would write the carried image. No run of the upgrade
// ends with 3, so the two programs' codes are never mistaken for each other.
constexpr std::int32_t kQueryUpgradeDue = 3;
// An upgrade (or another query) holds the single-instance lock: ask again.
constexpr std::int32_t kQueryBusy = 4;
// The query could not run (its lock, the carried version, its arguments).
constexpr std::int32_t kQueryUnanswered = -1;
// Not applicable: the code a silent upgrade would end with, 0x80000001
// (no device), 0x80000002 (a product it does not take, or no answer to the
// information request) or 0x80000003 (more than one device).

std::int32_t QueryExitCode(const QueryAnswer& answer);

// "verdict=upgrade-due device=found transport=legacy product=7A01
// device-version=1.0.131024 carried-version=1.0.131025": the verdict first,
// then words of the form key=value with no spaces inside; "-" stands for a
// value the query does not know. Not applicable adds reason=...; a query that
// could not run adds problem="..." last.
std::string QueryLine(const QueryAnswer& answer);

// The same facts as one JSON object on one line, unknown values as null,
// with the exit code.
std::string QueryJson(const QueryAnswer& answer);

const char* VerdictWord(QueryVerdict verdict);
const char* ReasonWord(NotApplicableReason reason);

}  // namespace tavrin
