#include <system_error>
#include <utility>

#include "ui/flash_dlg.h"
#include "upgrade/device_verdict.h"

namespace tavrin {

namespace {

// Marks an Upgrade request as under way for as long as it runs.
class RequestScope {
  public:
    explicit RequestScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~RequestScope() { flag_ = false; }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

  private:
    bool& flag_;
};

}  // namespace

void CFlashDlg::OnOK() {
    // One run at a time: the Upgrade button stays enabled until the device has
    // accepted the start, and the question boxes have no owner window.
    if (UpgradeRunning()) {
        log_.LogMessage("OnOK - upgrade already running, request ignored\n");
        return;
    }
    if (requestInProgress_) {
        log_.LogMessage("OnOK - upgrade request already waiting for an answer, request ignored\n");
        return;
    }
    RequestScope scope(requestInProgress_);

    if (CheckMode_) {
        // The same rule the read-only query answers with.
        const DeviceVerdict verdict = JudgeDevice(DeviceProductId_, DeviceMinor_, DeviceDate_,
                                                  ImageVersion{0, ImageMinor_, ImageDate_});
        if (verdict == DeviceVerdict::ProductNotAccepted) {
            Conclude(Outcome::UpgradeNotAllowed);
            return;
        }
        if (verdict == DeviceVerdict::DeviceNewer && !GoOnDespite(Outcome::DeviceNewer)) return;
        if (verdict == DeviceVerdict::UpToDate && !GoOnDespite(Outcome::SameVersion)) return;
    }
    // The question has no owner window: Close may have ended the dialog
    // while it waited. A run started now would write the firmware with
    // nothing on the screen.
    if (dialogEnded_) {
        log_.LogMessage("OnOK - dialog closed while the request waited, upgrade not started\n");
        return;
    }
    StartUpgradeWorker();
}

std::thread CFlashDlg::CreateWorkerThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

void CFlashDlg::StartUpgradeWorker() {
    log_.LogMessage("OnOK - FlashOS");
    try {
        worker_.Start([this](std::function<void()> body) { return CreateWorkerThread(std::move(body)); },
                      [this] { FlashFirmwareThreadProc(this); });
        log_.LogMessage("Thread creation OK");
    } catch (const std::system_error&) {
        Conclude(Outcome::WorkerNotStarted);
    }
    log_.LogMessage("OnOK - FlashOS Done");
}

}  // namespace tavrin
