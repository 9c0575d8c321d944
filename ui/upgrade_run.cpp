/*
 * Carries out the firmware upgrade on the worker thread. FlashOS checks that the player is not
 * running, copies the image, starts the upgrade on the device, writes the image chunk by chunk,
 * completes it and closes the device. Each way out passes exactly one Outcome to Conclude as its
 * last step, after the image copy is freed and the progress ended. Progress goes to the sinks that
 * MakeRunProgress picks for the run's mode.
 */
#include <cstring>
#include <memory>

#include "res/resource_ids.h"
#include "upgrade/chunk_plan.h"
#include "ui/flash_dlg.h"
#include "ui/progress.h"
#include "upgrade/process_check.h"
#include "upgrade/products.h"

namespace tavrin {

std::uint32_t CFlashDlg::FlashFirmwareThreadProc(CFlashDlg* dialog) {
    dialog->log_.LogMessage("CFlashDlg::FlashFirmwareThreadProc");
    dialog->FlashOS(0);
    dialog->log_.LogMessage("CFlashDlg::FlashFirmwareThreadProc - Done");
    return 0;
}

int CFlashDlg::IsProcessRunning(const char* pattern) {
    // The qualified name picks the free function; unqualified, the call would find this member
    // instead.
    return tavrin::IsProcessRunning(platform_.processes, pattern);
}

// The bar and the strip are independent: a silent run in progress mode gets only the strip.
// Without a window the fan-out stays empty and swallows the reports, so FlashOS needs no null
// check.
std::unique_ptr<ProgressSink> CFlashDlg::MakeRunProgress() {
    auto progress = std::make_unique<ProgressFanOut>();
    if (window_ && !SilentMode_) {
        progress->Add(std::make_unique<DialogProgressBar>(*window_, IDC_PROGRESS));
    }
    if (window_ && ProgressMode_) {
        progress->Add(
            std::make_unique<StripProgress>(platform_.dialogs, platform_.desktop, *window_));
    }
    return progress;
}

void CFlashDlg::FlashOS(std::int32_t upgradeType) {
    log_.LogMessage("\nFlashOS - Type[%d]\n", upgradeType);

    if (IsProcessRunning(kMediaPlayerImage) == 1) {
        Conclude(Outcome::PlayerRunning);
        return;
    }

    log_.LogMessage("Try load Main Resource...\n");
    const ImageResource resource = platform_.resources.FindImage();
    if (resource.status == ImageResource::Status::NotFound) {
        log_.LogMessage("FW Resource not found! Error [%d]\n",
                        static_cast<int>(resource.lastError));
        // Without an image nothing can happen: say so rather than leave a
        // silent caller waiting on a dialog that never ends.
        Conclude(Outcome::ImageUnavailable);
        return;
    }
    if (resource.status != ImageResource::Status::Loaded || resource.bytes == nullptr) {
        log_.LogMessage("FW Resource not loaded! Error [%d]\n",
                        static_cast<int>(resource.lastError));
        Conclude(Outcome::ImageUnavailable);
        return;
    }

    // The run's own copy of the image, freed on every path before the outcome is recorded.
    const std::uint32_t imageSize = resource.size;
    // An empty image still gets one zeroed byte, and the copy below is then skipped.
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
    // Both 0 and 4 let the run go on; another status ends it before a chunk is written.
    if (startStatus != 0 && startStatus != 4) {
        image.reset();
        Conclude(Outcome::StartRefused);
        return;
    }
    // Checked after the product's own size is chosen, so a reported 0 or 513 leaves 8 or 64 in
    // place, while 256 replaces it.
    if (IsUsablePreferredChunkSize(preferredChunkSize)) {
        log_.LogMessage("Update maz to [%d]\n", static_cast<int>(preferredChunkSize));
        chunkSize = preferredChunkSize;
    }

    // Done only after an accepted start; a failure's outcome rule or the re-detection enables
    // Close again.
    if (!SilentMode_) {
        EnableControl(IDC_CLOSE, false);
        EnableControl(IDC_UPGRADE, false);
        SetControlText(IDC_STATUS_TEXT, Text(IDS_UPGRADING));
    }

    const ChunkPlan plan = PlanChunks(imageSize, chunkSize);
    const std::unique_ptr<ProgressSink> progress = MakeRunProgress();
    progress->Begin(plan.count);

    std::uint32_t remaining = imageSize;
    std::uint32_t position = 0;
    std::uint32_t length = plan.firstLength;
    for (std::uint32_t chunk = 0; chunk < plan.count; ++chunk) {
        // Shortens the last chunk: 150 bytes at size 64 go out as 64, 64 and 22.
        if (remaining < length) length = remaining;
        if (device_.WriteFWData(length, upgradeType, image.get() + position) != 0) {
            device_.AbortFWUpgrading();  // its result changes nothing
            image.reset();
            progress->End();  // no strip may stay on the screen once the dialog has ended
            Conclude(Outcome::ChunkFailed);
            return;
        }
        progress->Step();
        remaining -= length;
        position += length;
    }
    progress->End();

    const int completion = device_.CompleteFWUpgrading(upgradeType);
    // Closed before Conclude, because the re-detection that follows a success opens the device
    // again.
    device_.Close();
    image.reset();
    // Silent: start-up runs the re-detection once the dialog has ended.
    Conclude(completion == 0 ? Outcome::Upgraded : Outcome::CompletionFailed);
}

}  // namespace tavrin
