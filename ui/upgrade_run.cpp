#include <cstring>
#include <memory>

#include "res/resource_ids.h"
#include "ui/chunk_plan.h"
#include "ui/flash_dlg.h"
#include "ui/process_check.h"

namespace tavrin {

namespace {

constexpr const char* kMediaPlayerImage = "lumivox2.exe";

}  // namespace

std::uint32_t CFlashDlg::FlashFirmwareThreadProc(CFlashDlg* dialog) {
    dialog->log_.LogMessage("CFlashDlg::FlashFirmwareThreadProc");
    dialog->FlashOS(0, true);
    dialog->log_.LogMessage("CFlashDlg::FlashFirmwareThreadProc - Done");
    return 0;
}

int CFlashDlg::IsProcessRunning(const char* pattern) {
    return tavrin::IsProcessRunning(platform_.processes, pattern);
}

void CFlashDlg::SendProgress(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (window_) window_->SendControlMessage(IDC_PROGRESS, message, wParam, lParam);
}

void CFlashDlg::ReportImageUnavailable() {
    // Without an image nothing can happen: say so rather than leave a silent
    // caller waiting on a dialog that never ends.
    if (SilentMode_) {
        ResultCode_ = ResultUpgradeFailed;
        EndDialog(kEndSilentOutcome);
    } else {
        ShowTextBox(IDS_CANNOT_START);
    }
}

void CFlashDlg::ReportStartRefused() {
    if (SilentMode_) {
        ResultCode_ = ResultStartFailed;
        EndDialog(kEndSilentOutcome);
    } else {
        ShowTextBox(IDS_CANNOT_START);
        EnableControl(IDC_CLOSE, true);
        EnableControl(IDC_UPGRADE, true);
    }
}

void CFlashDlg::ReportChunkFailed() {
    if (SilentMode_) {
        ResultCode_ = ResultWriteFailed;
        EndDialog(kEndSilentOutcome);
    } else {
        ShowTextBox(IDS_DOWNLOAD_FAILED);
        EnableControl(IDC_CLOSE, true);
        EnableControl(IDC_UPGRADE, false);
    }
}

void CFlashDlg::TakeDownStrip() {
    if (!Strip_) return;
    Strip_->CloseStrip();
    Strip_.reset();
}

void CFlashDlg::FlashOS(std::int32_t upgradeType, bool closeAfterUpgrade) {
    log_.LogMessage("\nFlashOS - Type[%d]\n", upgradeType);

    if (IsProcessRunning(kMediaPlayerImage) == 1) {
        if (SilentMode_) {
            ResultCode_ = ResultPlayerRunning;
            EndDialog(kEndSilentOutcome);
        } else {
            ShowTextBox(IDS_CLOSE_LUMIVOX);
        }
        return;
    }

    log_.LogMessage("Try load Main Resource...\n");
    const ImageResource resource = platform_.resources.FindImage();
    if (resource.status == ImageResource::Status::NotFound) {
        log_.LogMessage("FW Resource not found! Error [%d]\n",
                        static_cast<int>(resource.lastError));
        ReportImageUnavailable();
        return;
    }
    if (resource.status != ImageResource::Status::Loaded || resource.bytes == nullptr) {
        log_.LogMessage("FW Resource not loaded! Error [%d]\n",
                        static_cast<int>(resource.lastError));
        ReportImageUnavailable();
        return;
    }

    // The run's own copy of the image, freed on every path before the outcome is recorded.
    const std::uint32_t imageSize = resource.size;
    std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[imageSize > 0 ? imageSize : 1]());
    if (imageSize > 0) std::memcpy(image.get(), resource.bytes, imageSize);

    // A failed query leaves the zero-filled record, and product 0 takes the
    // default chunk size.
    DeviceInfo info;
    device_.GetDeviceInfo(&info);
    std::uint32_t chunkSize;
    if (NeedsSmallChunks(info.ProductId)) {
        log_.LogMessage("Change max to 8\n");
        chunkSize = kSmallChunkSize;
    } else {
        log_.LogMessage("Keep max at 64\n");
        chunkSize = kDefaultChunkSize;
    }

    log_.LogMessage("Ready to start flashing\n");
    std::uint32_t preferredChunkSize = 0;
    const int startStatus = device_.StartFWUpgrading(imageSize, upgradeType, &preferredChunkSize);
    if (startStatus != 0 && startStatus != 4) {
        image.reset();
        ReportStartRefused();
        return;
    }
    if (IsUsablePreferredChunkSize(preferredChunkSize)) {
        log_.LogMessage("Update maz to [%d]\n", static_cast<int>(preferredChunkSize));
        chunkSize = preferredChunkSize;
    }

    if (!SilentMode_) {
        EnableControl(IDC_CLOSE, false);
        EnableControl(IDC_UPGRADE, false);
        SetControlText(IDC_STATUS_TEXT, Text(IDS_UPGRADING));
    }

    const ChunkPlan plan = PlanChunks(imageSize, chunkSize);

    if (!SilentMode_) {
        SendProgress(kPbmSetPos, 0, 0);
        // The 32-bit range: a count above 65,535 fills the bar once.
        SendProgress(kPbmSetRange32, 0, static_cast<std::intptr_t>(plan.count));
        SendProgress(kPbmSetStep, 1, 0);
    }
    if (ProgressMode_ && window_) {
        Strip_ =
            std::make_unique<CProg>(platform_.dialogs, platform_.desktop, *window_, plan.count);
        Strip_->OpenStrip();
    }

    std::uint32_t remaining = imageSize;
    std::uint32_t position = 0;
    std::uint32_t length = plan.firstLength;
    for (std::uint32_t chunk = 0; chunk < plan.count; ++chunk) {
        if (remaining < length) length = remaining;
        if (device_.WriteFWData(length, upgradeType, image.get() + position) != 0) {
            device_.AbortFWUpgrading();  // its result changes nothing
            image.reset();
            TakeDownStrip();  // no strip may stay on the screen once the dialog has ended
            ReportChunkFailed();
            return;
        }
        if (!SilentMode_) {
            SendProgress(kPbmStepIt, 0, 0);
            if (window_) window_->UpdateAndShow();
        }
        if (ProgressMode_ && Strip_) Strip_->StepStrip();
        remaining -= length;
        position += length;
    }

    TakeDownStrip();
    const int completion = device_.CompleteFWUpgrading(upgradeType);
    if (closeAfterUpgrade) device_.Close();
    image.reset();

    if (completion != 0) {
        if (SilentMode_) {
            ResultCode_ = ResultUpgradeFailed;
            EndDialog(kEndSilentOutcome);
        } else {
            SetControlText(IDC_STATUS_TEXT, Text(IDS_UPGRADE_FAILED));
            EnableControl(IDC_CLOSE, true);
            EnableControl(IDC_UPGRADE, false);
        }
        return;
    }
    if (!closeAfterUpgrade) return;

    if (SilentMode_) {
        // Start-up runs the re-detection once the dialog has ended.
        EndDialog(kEndUpgradeComplete);
        return;
    }
    SetControlText(IDC_STATUS_TEXT, Text(IDS_RELOADING_DRIVER));
    EnableControl(IDC_UPGRADE, false);
    HandleDeviceArrival();
    EnableControl(IDC_CLOSE, true);
}

}  // namespace tavrin
