// How each outcome ends the run, in both modes: the code start-up is handed,
// how the dialog ends (read as start-up reads it) and where the
// re-detection runs. The end-to-end runs reach most rows; this holds every
// outcome, also those no run of this version reaches (more than one device,
// and a product the Upgrade request refuses in a silent run, which the
// dialog's start refuses first).
#include <gtest/gtest.h>

#include <cstdint>

#include "app/main_dialog.h"
#include "platform/result_codes.h"
#include "ui/outcome.h"

namespace tavrin {
namespace {

TEST(UiRunEndingTest, EachOutcomeInEachMode) {
    constexpr RedetectionRuns kNever = RedetectionRuns::Never;
    struct Case {
        Outcome outcome;
        std::int32_t silentCode;
        DialogEnd silentEnd;
        RedetectionRuns silentRedetection;
        RedetectionRuns interactiveRedetection;
    };
    // clang-format off
    const Case cases[] = {
        {Outcome::NoDevice,          ResultNoDevice,          DialogEnd::SilentOutcome,   kNever,                       kNever},
        {Outcome::MoreThanOneDevice, ResultMoreThanOneDevice, DialogEnd::SilentOutcome,   kNever,                       kNever},
        {Outcome::UnsupportedDevice, ResultUnsupportedDevice, DialogEnd::SilentOutcome,   kNever,                       kNever},
        {Outcome::UpgradeNotAllowed, ResultUpgradeNotAllowed, DialogEnd::SilentOutcome,   kNever,                       kNever},
        {Outcome::SameVersion,       ResultSameVersion,       DialogEnd::SilentOutcome,   kNever,                       kNever},
        {Outcome::DeviceNewer,       ResultDeviceNewer,       DialogEnd::SilentOutcome,   kNever,                       kNever},
        {Outcome::WorkerNotStarted,  ResultUpgradeFailed,     DialogEnd::SilentOutcome,   kNever,                       kNever},
        {Outcome::PlayerRunning,     ResultPlayerRunning,     DialogEnd::SilentOutcome,   kNever,                       kNever},
        {Outcome::ImageUnavailable,  ResultUpgradeFailed,     DialogEnd::SilentOutcome,   kNever,                       kNever},
        {Outcome::StartRefused,      ResultStartFailed,       DialogEnd::SilentOutcome,   kNever,                       kNever},
        {Outcome::ChunkFailed,       ResultWriteFailed,       DialogEnd::SilentOutcome,   kNever,                       kNever},
        {Outcome::CompletionFailed,  ResultUpgradeFailed,     DialogEnd::SilentOutcome,   kNever,                       kNever},
        // the re-detection's code replaces the success recorded here
        {Outcome::Upgraded,          ResultSuccess,           DialogEnd::UpgradeComplete, RedetectionRuns::AfterDialog, RedetectionRuns::OnWorker},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));

        const RunEnding silent = EndingOf(c.outcome, true);
        ASSERT_TRUE(silent.endCode.has_value());
        EXPECT_EQ(DialogEndOf(*silent.endCode), c.silentEnd);
        EXPECT_EQ(silent.resultCode, c.silentCode);
        EXPECT_EQ(silent.redetection, c.silentRedetection);

        // The dialog stays open for the user to close; start-up is handed nothing.
        const RunEnding interactive = EndingOf(c.outcome, false);
        EXPECT_FALSE(interactive.endCode.has_value());
        EXPECT_EQ(interactive.resultCode, ResultSuccess);
        EXPECT_EQ(interactive.redetection, c.interactiveRedetection);
    }
}

}  // namespace
}  // namespace tavrin
