// What start-up needs of the main dialog. CFlashDlg is the real one; tests
// put stand-ins in its place.
#pragma once

#include <cstdint>

namespace tavrin {

// Dialog end codes that start-up tells apart.
constexpr int kEndSilentOutcome = 3;    // the outcome is in ResultCode
constexpr int kEndUpgradeComplete = 8;  // the re-detection has run; its code is in ResultCode
constexpr int kEndClosed = 2;           // IDCANCEL

class MainDialog {
  public:
    virtual ~MainDialog() = default;  // waits for the upgrade worker, closes the device
    virtual void SetOptions(bool silent, bool check, bool progress, const char* text,
                            std::uint32_t hex) = 0;
    // Runs the dialog to its end and returns the end code; after a silent
    // upgrade the re-detection has run by then.
    virtual int DoModal() = 0;
    virtual std::int32_t GetResultCode() const = 0;
};

}  // namespace tavrin
