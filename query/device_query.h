// The read-only query: what a deployment tool's detection rule asks before
// it runs the upgrade. It finds the device as the upgrade does, sends the
// information request and nothing else, and judges the answer by the
// upgrade's own rule (JudgeDevice).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/duvant_device.h"
#include "log/diagnostic_log.h"
#include "platform/device_side.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "upgrade/device_verdict.h"

namespace tavrin {

enum class QueryVerdict {
    UpToDate,       // the device runs the carried version
    DeviceNewer,    // the device runs a later version
    UpgradeDue,     // a silent upgrade would write the carried image
    NotApplicable,  // a silent upgrade would write nothing and fail (see NotApplicableReason)
    Busy,           // the single-instance lock is held: an upgrade (or another query) runs
    Unanswered,     // the query itself could not run (see QueryAnswer::problem)
};

enum class NotApplicableReason {
    None,
    NoDevice,
    MoreThanOneDevice,
    InformationRefused,  // the device did not answer the information request
    ProductNotAccepted,
};

struct QueryAnswer {
    QueryVerdict verdict = QueryVerdict::Unanswered;
    NotApplicableReason reason = NotApplicableReason::None;
    std::string problem;  // why the query could not run; empty otherwise

    bool deviceFound = false;
    Transport transport = Transport::Legacy;  // only when deviceFound
    bool informationRead = false;
    DeviceInfo information;  // only when informationRead
    bool carriedKnown = false;
    ImageVersion carried;
};

// Where the query runs and what it compares with. `carried` is the carried
// image's version record; none when it could not be read.
struct QuerySetting {
    const DeviceSide& device;
    ProcessHost& process;
    std::string lockName;  // the upgrade's single-instance lock
    std::optional<FixedFileVersion> carried;
};

// Takes the single-instance lock first: while an upgrade holds it the
// device is not touched at all (Busy), so no request ever lands in the
// middle of a firmware write. The lock is the process's until it ends,
// as the upgrade's is. Shows nothing; `log` may be a log that never starts.
QueryAnswer QueryDevice(const QuerySetting& setting, DiagnosticLog& log);

}  // namespace tavrin
