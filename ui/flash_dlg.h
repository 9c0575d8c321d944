// CFlashDlg: the main dialog, as a presenter over the view. It owns the
// device, shows what the device runs, takes the Upgrade request, runs the
// upgrade on a worker thread and the re-detection after it, and turns every
// ending of an attempt into the view's calls and the dialog's end code.
// Its steps live in the files named after it: flash_dlg.cpp (life, endings,
// the screen), flash_dlg_init.cpp (OnInitDialog), flash_dlg_request.cpp
// (OnOK), flash_dlg_run.cpp (the worker and FlashOS), flash_dlg_arrival.cpp
// (HandleDeviceArrival).
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/main_dialog.h"
#include "device/device_info.h"
#include "device/duvant_device.h"
#include "log/diagnostic_log.h"
#include "platform/platform.h"
#include "platform/result_codes.h"
#include "platform/view.h"
#include "ui/outcome.h"
#include "ui/progress.h"
#include "ui/upgrade_worker.h"
#include "upgrade/outcome.h"

namespace tavrin {

class CFlashDlg : public MainDialog, public MainViewEvents {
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
    // Returns once the dialog has ended and its upgrade worker with it, and,
    // after a silent upgrade, once the re-detection has run on this thread
    // (its code becomes the result code); throws what escaped the worker's
    // run.
    int DoModal() override;
    std::int32_t GetResultCode() const override;

    // MainViewEvents.
    void OnInitDialog(std::shared_ptr<MainView> view) override;
    void OnOK() override;  // the Upgrade request
    // Close, Escape or the close box: ends the dialog, unless an upgrade
    // worker runs, in which case the request is logged and ignored.
    void OnCancel() override;
    void OnAbout() override;
    bool WorkRunning() const override { return UpgradeRunning(); }

    // Waits for the device's driver to come back after an upgrade, reopens
    // the device and shows its new version. 0 when it came back, -1 when not.
    std::int32_t HandleDeviceArrival();

    // Minor number and packed date of the carried image, from the
    // executable's file version.
    void ReadImageVersion();

    // Entry of the worker thread: one upgrade run. Returns 0, the thread's
    // exit code. Kept: the thread entry's signature; no one reads the value.
    static std::uint32_t FlashFirmwareThreadProc(CFlashDlg* dialog);

    // The upgrade run (upgrade/upgrade_run.h) with the dialog's progress
    // sinks, its outcome then shown. The device is closed after the
    // completion request.
    void FlashOS(std::int32_t upgradeType);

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
    bool UpgradeRunning() const { return worker_.Running(); }

  protected:
    // Starts the worker thread. Throws std::system_error when no thread can
    // be created, as std::thread does.
    virtual std::thread CreateWorkerThread(std::function<void()> body);

  private:
    // The screen; every call does nothing before the view exists.
    std::string Text(unsigned textId);
    void ShowDeviceVersion(const std::string& text);
    void ShowStatus(unsigned textId);
    void EnableButton(ViewButton button, bool enable);
    void EndDialog(int endCode);
    // The version line ending in the unknown-version text.
    void ShowUnknownVersion();
    // Where the device's refused requests are shown: an information box.
    RequestErrorNotice RequestErrors();

    // Takes ProductId and FirmwareVersion into the dialog's members.
    void StoreDeviceIdentity(const DeviceInfo& info);

    // Upgrade request.
    void StartUpgradeWorker();
    // Keeps what escaped the worker's run for DoModal to throw, and ends
    // the dialog so that it does.
    void KeepWorkerFailure(std::exception_ptr failure);

    // Ends the attempt with `outcome`, as its ending says (EndingOf,
    // ui/outcome.h): in an interactive run the box, texts and buttons of its
    // rule; in a silent one the result code and the end of the dialog; then
    // the re-detection, when the ending asks for it. Every ending goes
    // through here.
    void Conclude(Outcome outcome);
    // The one start of the re-detection, where the ending says: on the
    // worker it runs now; after the dialog it is left for DoModal.
    void StartRedetection(RedetectionRuns where);
    // A finding that ends a silent run but only warns or asks in an
    // interactive one. True when the attempt goes on: the box was
    // acknowledged, or the question answered Yes.
    bool GoOnDespite(Outcome outcome);
    // The rule's box; false only when its question was answered No.
    bool ShowOutcomeBox(const OutcomeRule& rule);
    void ApplyButtonChange(ViewButton button, ButtonChange change);

    // The sinks the chunk loop reports to: the dialog's bar in an
    // interactive run, the strip in progress mode.
    std::unique_ptr<ProgressSink> MakeRunProgress();

    Platform& platform_;
    DiagnosticLog& log_;

    // Written before the view exists, read by both threads.
    bool SilentMode_ = false;
    bool ProgressMode_ = false;
    bool CheckMode_ = true;
    // Written by the worker, read by start-up once the dialog has ended.
    std::atomic<std::int32_t> ResultCode_{ResultSuccess};
    // What a silent run's ending leaves for after the dialog (the
    // re-detection): set by the worker, run by DoModal once it has joined it.
    std::function<void()> afterDialog_;

    std::string FirmwareVersionText_;
    std::uint16_t DeviceDate_ = 0;
    std::uint16_t DeviceMinor_ = 0;
    std::uint16_t DeviceMajor_ = 0;
    std::uint16_t ImageDate_ = 0;
    std::uint16_t ImageMinor_ = 0;
    std::uint16_t DeviceProductId_ = 0;

    // The dialog's view, from OnInitDialog on; the worker uses it too.
    std::shared_ptr<MainView> view_;
    CDuvantDevice device_;
    std::uint32_t DeviceCount_ = 0;

    // An exception out of the worker's run: set by the worker, read by
    // DoModal once it has joined it.
    std::exception_ptr workerFailure_;

    // Set while OnOK runs: a question box has no owner, so the user can press
    // Upgrade again while it waits for an answer.
    bool requestInProgress_ = false;
    // Set once the dialog has been ended. Close while a question waits for its
    // answer ends the dialog under the request; a Yes after that starts
    // nothing.
    std::atomic<bool> dialogEnded_{false};

    // Last: it goes first, so the worker has ended before anything it uses.
    UpgradeWorker worker_;
};

}  // namespace tavrin
