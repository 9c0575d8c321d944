// CFlashDlg: the main dialog. It owns the device, shows what the device runs,
// takes the Upgrade request and runs the upgrade on a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/main_dialog.h"
#include "app/result_codes.h"
#include "device/device_info.h"
#include "device/duvant_device.h"
#include "log/diagnostic_log.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "ui/outcome.h"
#include "ui/progress.h"
#include "upgrade/outcome.h"
#include "upgrade/redetection.h"

namespace tavrin {

// System-menu command of the About item.
constexpr unsigned kAboutCommand = 16;

// What GetExitCodeThread reads while a thread runs (STILL_ACTIVE).
constexpr std::uint32_t kStillActive = 259;

class CFlashDlg : public MainDialog, public DialogHandler {
  public:
    // The device object starts closed; SetOptions opens it.
    CFlashDlg(Platform& platform, DiagnosticLog& log);

    // Waits for the upgrade worker to end, then closes the device.
    ~CFlashDlg() override;

    CFlashDlg(const CFlashDlg&) = delete;
    CFlashDlg& operator=(const CFlashDlg&) = delete;

    // MainDialog.
    void SetOptions(bool silent, bool check, bool progress, const char* text,
                    std::uint32_t hex) override;
    // Returns once the dialog has ended and its upgrade worker with it;
    // throws what escaped the worker's run.
    int DoModal() override;
    std::int32_t GetResultCode() const override;
    // Waits for the device's driver to come back after an upgrade, reopens
    // the device and shows its new version. 0 when it came back, -1 when not.
    std::int32_t HandleDeviceArrival() override;

    // DialogHandler.
    bool OnInitDialog(std::shared_ptr<DialogWindow> window) override;
    void OnOK() override;  // the Upgrade request
    // Close, Escape or the close box: ends the dialog, unless an upgrade
    // worker runs, in which case the request is logged and ignored.
    void OnCancel() override;
    void OnSysCommand(unsigned command) override;
    bool WorkRunning() const override { return UpgradeRunning(); }

    // Minor number and packed date of the carried image, from the
    // executable's file version.
    void ReadImageVersion();

    // Entry of the worker thread: one upgrade run. Returns 0, the thread's
    // exit code.
    static std::uint32_t FlashFirmwareThreadProc(CFlashDlg* dialog);

    // The upgrade run (upgrade/upgrade_run.h) with the dialog's progress
    // sinks, its outcome then shown. The device is closed after the
    // completion request.
    void FlashOS(std::int32_t upgradeType);

    // 1 when a running process's image name matches `pattern`.
    int IsProcessRunning(const char* pattern);

    // What the dialog knows about the device and the image. Read these only
    // while no worker runs.
    bool SilentMode() const { return SilentMode_; }
    bool ProgressMode() const { return ProgressMode_; }
    bool CheckMode() const { return CheckMode_; }
    std::uint32_t DeviceCount() const { return DeviceCount_; }
    std::uint16_t DeviceProductId() const { return DeviceProductId_; }
    std::uint16_t DeviceMajor() const { return DeviceMajor_; }
    std::uint16_t DeviceMinor() const { return DeviceMinor_; }
    std::uint16_t DeviceDate() const { return DeviceDate_; }
    std::uint16_t ImageMinor() const { return ImageMinor_; }
    std::uint16_t ImageDate() const { return ImageDate_; }
    const std::string& FirmwareVersionText() const { return FirmwareVersionText_; }
    const CDuvantDevice& Device() const { return device_; }
    // True from the start of an upgrade worker until its run has returned.
    // Any thread may ask.
    bool UpgradeRunning() const;

  protected:
    // Starts the worker thread. Throws std::system_error when no thread can
    // be created, as std::thread does.
    virtual std::thread CreateWorkerThread(std::function<void()> body);

  private:
    // Screen helpers; every one does nothing before the window exists.
    std::string Text(unsigned textId);
    void SetControlText(int controlId, const std::string& text);
    void EnableControl(int controlId, bool enable);
    void EndDialog(int endCode);
    // A warning box by text number: OK button, exclamation icon, the
    // application's name as caption (so the user sees which program speaks).
    void ShowTextBox(unsigned textId);
    // Where the device's refused requests are shown: an information box.
    RequestErrorNotice RequestErrors();

    // Takes ProductId and FirmwareVersion into the dialog's members.
    void StoreDeviceIdentity(const DeviceInfo& info);

    // Upgrade request.
    void StartUpgradeWorker();
    // Keeps what escaped the worker's run for DoModal to throw, and ends
    // the dialog so that it does.
    void KeepWorkerFailure(std::exception_ptr failure);

    // Ends the attempt with `outcome`: in a silent run the result code and
    // the end of the dialog, in an interactive one the box, texts and
    // buttons of its rule (ui/outcome.h). Every ending goes through here.
    void Conclude(Outcome outcome);
    // A finding that ends a silent run but only warns or asks in an
    // interactive one. True when the attempt goes on: the box was
    // acknowledged, or the question answered Yes.
    bool GoOnDespite(Outcome outcome);
    int ShowOutcomeBox(const OutcomeRule& rule);
    void ApplyButtonChange(int controlId, ButtonChange change);

    // The sinks the chunk loop reports to: the dialog's bar in an
    // interactive run, the strip in progress mode.
    std::unique_ptr<ProgressSink> MakeRunProgress();

    Platform& platform_;
    DiagnosticLog& log_;

    // Written before the window exists, read by both threads.
    bool SilentMode_ = false;
    bool ProgressMode_ = false;
    bool CheckMode_ = true;
    // Written by the worker, read by start-up once the dialog has ended.
    std::atomic<std::int32_t> ResultCode_{ResultSuccess};

    std::string FirmwareVersionText_;
    std::uint16_t DeviceDate_ = 0;
    std::uint16_t DeviceMinor_ = 0;
    std::uint16_t DeviceMajor_ = 0;
    std::uint16_t ImageDate_ = 0;
    std::uint16_t ImageMinor_ = 0;
    std::uint16_t DeviceProductId_ = 0;

    // The dialog's window, from OnInitDialog on; the worker uses it too.
    std::shared_ptr<DialogWindow> window_;
    CDuvantDevice device_;
    std::uint32_t DeviceCount_ = 0;

    // The worker: not joinable until the first one is started.
    std::thread WorkerThread_;
    // What GetExitCodeThread would read: kStillActive while the worker runs.
    std::atomic<std::uint32_t> WorkerExitCode_{0};
    // An exception out of the worker's run: set by the worker, read by
    // DoModal once it has joined it.
    std::exception_ptr workerFailure_;

    // Set while OnOK runs: a question box has no owner, so the user can press
    // Upgrade again while it waits for an answer.
    bool requestInProgress_ = false;
};

}  // namespace tavrin
