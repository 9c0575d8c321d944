/*
 * Keeps one table row per Outcome and answers two questions from it. RuleOf finds the row that
 * tells an interactive run what to show, and EndingOf turns the same row into how the run ends. A
 * silent run takes its result code and, through the redetect flag, its end code from the row; an
 * interactive one takes only the redetect flag there. A new Outcome needs a row here before
 * anything asks for its rule.
 */
#include "ui/outcome.h"

#include <cstdlib>

#include "app/main_dialog.h"
#include "platform/result_codes.h"
#include "res/resource_ids.h"

namespace tavrin {

namespace {

constexpr ButtonChange kKeep = ButtonChange::Keep;
constexpr ButtonChange kOn = ButtonChange::Enable;
constexpr ButtonChange kOff = ButtonChange::Disable;

// clang-format off
constexpr OutcomeRule kRules[] = {
    // outcome                     result code              box                   box text             unknown status text            close  upgrade redetect
    {Outcome::NoDevice,           ResultNoDevice,          OutcomeBox::None,     0,                   false, IDS_NO_DEVICE,         kKeep, kKeep, false},
    {Outcome::MoreThanOneDevice,  ResultMoreThanOneDevice, OutcomeBox::Text,     IDS_ONLY_ONE_DEVICE, false, 0,                     kKeep, kKeep, false},
    {Outcome::UnsupportedDevice,  ResultUnsupportedDevice, OutcomeBox::None,     0,                   true,  IDS_NOT_ALLOWED,       kKeep, kOff,  false},
    {Outcome::UpgradeNotAllowed,  ResultUpgradeNotAllowed, OutcomeBox::Plain,    IDS_NOT_ALLOWED,     false, 0,                     kKeep, kKeep, false},
    {Outcome::SameVersion,        ResultSameVersion,       OutcomeBox::Question, IDS_SAME_VERSION,    false, 0,                     kKeep, kKeep, false},
    {Outcome::DeviceNewer,        ResultDeviceNewer,       OutcomeBox::Question, IDS_DEVICE_NEWER,    false, 0,                     kKeep, kKeep, false},
    {Outcome::WorkerNotStarted,   ResultUpgradeFailed,     OutcomeBox::None,     0,                   false, 0,                     kKeep, kKeep, false},
    {Outcome::PlayerRunning,      ResultPlayerRunning,     OutcomeBox::Text,     IDS_CLOSE_LUMIVOX,   false, 0,                     kKeep, kKeep, false},
    {Outcome::ImageUnavailable,   ResultUpgradeFailed,     OutcomeBox::Text,     IDS_CANNOT_START,    false, 0,                     kKeep, kKeep, false},
    {Outcome::StartRefused,       ResultStartFailed,       OutcomeBox::Text,     IDS_CANNOT_START,    false, 0,                     kOn,   kOn,   false},
    {Outcome::ChunkFailed,        ResultWriteFailed,       OutcomeBox::Text,     IDS_DOWNLOAD_FAILED, false, 0,                     kOn,   kOff,  false},
    {Outcome::CompletionFailed,   ResultUpgradeFailed,     OutcomeBox::None,     0,                   false, IDS_UPGRADE_FAILED,    kOn,   kOff,  false},
    {Outcome::Upgraded,           ResultSuccess,           OutcomeBox::None,     0,                   false, IDS_RELOADING_DRIVER,  kKeep, kOff,  true},
};
// clang-format on

}  // namespace

// Searches by value rather than by enum position, so the rows may stand in another order than the
// enum. The reference points into the static table and stays valid for the whole run.
const OutcomeRule& RuleOf(Outcome outcome) {
    for (const OutcomeRule& rule : kRules) {
        if (rule.outcome == outcome) return rule;
    }
    std::abort();  // a new Outcome without its row
}

RunEnding EndingOf(Outcome outcome, bool silent) {
    const OutcomeRule& rule = RuleOf(outcome);
    if (!silent) {
        // No end code: an interactive run leaves the dialog open whatever the outcome.
        // SameVersion, for example, gives ResultSuccess here, not ResultSameVersion, and no
        // re-detection.
        return {std::nullopt, ResultSuccess,
                rule.redetect ? RedetectionRuns::OnWorker : RedetectionRuns::Never};
    }
    // Only Upgraded sets redetect, so it alone yields kEndUpgradeComplete; ChunkFailed goes on to
    // kEndSilentOutcome with ResultWriteFailed.
    if (rule.redetect) return {kEndUpgradeComplete, rule.resultCode, RedetectionRuns::AfterDialog};
    return {kEndSilentOutcome, rule.resultCode, RedetectionRuns::Never};
}

}  // namespace tavrin
