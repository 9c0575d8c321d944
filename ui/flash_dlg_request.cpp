#include <system_error>
#include <utility>

#include "ui/flash_dlg.h"
#include "upgrade/products.h"
#include "upgrade/version_policy.h"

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
        if (!IsAcceptedProduct(DeviceProductId_)) {
            Conclude(Outcome::UpgradeNotAllowed);
            return;
        }
        const VersionVerdict verdict =
            JudgeVersions(DeviceMinor_, DeviceDate_, ImageMinor_, ImageDate_);
        if (verdict == VersionVerdict::DeviceNewer && !GoOnDespite(Outcome::DeviceNewer)) return;
        if (verdict == VersionVerdict::SameVersion && !GoOnDespite(Outcome::SameVersion)) return;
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
