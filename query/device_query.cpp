#include "query/device_query.h"

namespace tavrin {

namespace {

QueryVerdict FromDeviceVerdict(DeviceVerdict verdict) {
    switch (verdict) {
        case DeviceVerdict::UpgradeDue:
            return QueryVerdict::UpgradeDue;
        case DeviceVerdict::UpToDate:
            return QueryVerdict::UpToDate;
        case DeviceVerdict::DeviceNewer:
            return QueryVerdict::DeviceNewer;
        case DeviceVerdict::ProductNotAccepted:
            return QueryVerdict::NotApplicable;
    }
    return QueryVerdict::Unanswered;
}

QueryAnswer NotApplicable(QueryAnswer answer, NotApplicableReason reason) {
    answer.verdict = QueryVerdict::NotApplicable;
    answer.reason = reason;
    return answer;
}

}  // namespace

QueryAnswer QueryDevice(const QuerySetting& setting, DiagnosticLog& log) {
    QueryAnswer answer;
    // Without the carried version there is nothing to compare with; the
    // device is left alone rather than judged against a guess.
    if (!setting.carried) {
        answer.problem = "the carried version cannot be read";
        return answer;
    }
    answer.carriedKnown = true;
    answer.carried = ImageVersionOf(*setting.carried);

    bool alreadyExists = false;
    if (!setting.process.CreateSingleInstanceMutex(setting.lockName, &alreadyExists)) {
        answer.problem = "the single-instance lock cannot be made";
        return answer;
    }
    if (alreadyExists) {
        answer.verdict = QueryVerdict::Busy;
        return answer;
    }

    // A refused request is reported in the answer and never shown, so its
    // text is never asked for.
    CDuvantDevice device(setting.device, log);
    device.Open();
    std::uint32_t count = 0;
    device.GetDeviceCount(&count);
    if (count == 0) return NotApplicable(answer, NotApplicableReason::NoDevice);
    answer.deviceFound = true;
    answer.transport = device.GetTransport();
    if (count > 1) return NotApplicable(answer, NotApplicableReason::MoreThanOneDevice);

    DeviceInfo information;
    const CommandResult read = device.GetDeviceInfo(&information);
    device.Close();
    // The upgrade reads a failed query's zero-filled record as product 0,
    // which it does not accept; the reason here says what really happened.
    if (read.value != 0) return NotApplicable(answer, NotApplicableReason::InformationRefused);
    answer.informationRead = true;
    answer.information = information;

    const DeviceIdentity identity = IdentityOf(information);
    const DeviceVerdict verdict = JudgeDevice(identity.productId, identity.firmware.minor,
                                              identity.firmware.date, answer.carried);
    answer.verdict = FromDeviceVerdict(verdict);
    if (verdict == DeviceVerdict::ProductNotAccepted)
        answer.reason = NotApplicableReason::ProductNotAccepted;
    return answer;
}

}  // namespace tavrin
