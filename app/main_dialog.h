// What start-up needs of the main dialog. CFlashDlg is the real one; tests
// put stand-ins in its place.
#pragma once

#include <cstdint>

namespace tavrin {

// Dialog end codes. The dialog picks them from its run's ending
// (ui/outcome.h, EndingOf); start-up reads them through DialogEndOf.
constexpr int kEndSilentOutcome = 3;    // the outcome is in ResultCode
constexpr int kEndUpgradeComplete = 8;  // the re-detection has run; its code is in ResultCode
constexpr int kEndClosed = 2;           // closed with no outcome to hand on (Close, a failure)
constexpr int kDialogNotMade = -1;      // DoModal: the dialog could not be created

// What an end code hands start-up.
enum class DialogEnd {
    SilentOutcome,    // the result code is the exit code: "Abort with Error Code"
    UpgradeComplete,  // the re-detection's code is the exit code: "Complete with Return Code"
    NotMade,          // nothing ran
    Closed,           // no code: the exit code stays 0 (every interactive run, Close)
};

constexpr DialogEnd DialogEndOf(int endCode) {
    switch (endCode) {
        case kEndSilentOutcome:
            return DialogEnd::SilentOutcome;
        case kEndUpgradeComplete:
            return DialogEnd::UpgradeComplete;
        case kDialogNotMade:
            return DialogEnd::NotMade;
        default:
            return DialogEnd::Closed;
    }
}

class MainDialog {
  public:
    virtual ~MainDialog() = default;  // waits for the upgrade worker, closes the device
    virtual void SetOptions(bool silent, bool check, bool progress, const char* text,
                            std::uint32_t hex) = 0;
    // Runs the dialog to its end and returns the end code; after a silent
    // upgrade the re-detection has run by then.
    virtual int DoModal() = 0;
    // The run's code; start-up reads it after kEndSilentOutcome and
    // kEndUpgradeComplete only.
    virtual std::int32_t GetResultCode() const = 0;
};

}  // namespace tavrin
