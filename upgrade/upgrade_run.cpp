#include "upgrade/upgrade_run.h"

#include <cstring>
#include <new>

#include "device/wire_format.h"
#include "platform/types.h"
#include "upgrade/chunk_plan.h"
#include "upgrade/process_check.h"
#include "upgrade/products.h"
#include "upgrade/sha256.h"

namespace tavrin {

namespace {

// A command's value, once a request it had refused is shown.
int ValueShown(const UpgradeRunParts& parts, const CommandResult& result) {
    ShowRequestError(result, parts.silent, parts.requestErrors);
    return result.value;
}

// The chunk size before the device states a preference. A failed query
// leaves the zero-filled record, and product 0 takes the default size.
std::uint32_t ChunkSizeFor(const UpgradeRunParts& parts) {
    DiagnosticLog& log = parts.log;
    DeviceInfo info;
    ValueShown(parts, parts.device.GetDeviceInfo(&info));
    if (NeedsSmallChunks(info.ProductId)) {
        log.LogMessage("Change max to 8\n");
        return kSmallChunkSize;
    }
    log.LogMessage("Keep max at 64\n");
    return kDefaultChunkSize;
}

// Sends every chunk of `image`; false, with the upgrade aborted, at the first
// chunk the device does not take.
bool WriteChunks(const UpgradeRunParts& parts, std::int32_t upgradeType, const std::uint8_t* image,
                 std::uint32_t imageSize, std::uint32_t chunkSize) {
    const ChunkPlan plan = PlanChunks(imageSize, chunkSize);
    parts.progress.Begin(plan.count);
    std::uint32_t remaining = imageSize;
    std::uint32_t position = 0;
    std::uint32_t length = plan.firstLength;
    for (std::uint32_t chunk = 0; chunk < plan.count; ++chunk) {
        if (remaining < length) length = remaining;
        const int status =
            ValueShown(parts, parts.device.WriteFWData(length, upgradeType, image + position));
        if (status != 0) {
            ValueShown(parts, parts.device.AbortFWUpgrading());  // its value changes nothing
            parts.progress.End();  // no strip may stay on the screen once the dialog has ended
            return false;
        }
        parts.progress.Step();
        remaining -= length;
        position += length;
    }
    parts.progress.End();
    return true;
}

// Whether the run's copy of the image is the one the build recorded. A copy
// of the executable damaged on a disk or a share since then would otherwise
// be streamed into the device; the log line names both digests.
bool IsCarriedImageIntact(const UpgradeRunParts& parts, const ImageResource& resource,
                          const std::uint8_t* image, std::uint32_t imageSize) {
    const ImageDigest found = Sha256Of(image, imageSize);
    if (resource.digestRecorded && found == resource.recordedDigest) return true;
    const ImageDigestChars expected = ImageDigestCharsOf(resource.recordedDigest);
    parts.log.LogMessage("FW Resource damaged! Carried image SHA-256 expected [%s] found [%s]\n",
                         resource.digestRecorded ? expected.data() : "none recorded",
                         ImageDigestCharsOf(found).data());
    return false;
}

}  // namespace

std::unique_ptr<std::uint8_t[]> AllocateImageBuffer(std::uint32_t size) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size > 0 ? size : 1]());
}

Outcome RunUpgrade(const UpgradeRunParts& parts, std::int32_t upgradeType) {
    DiagnosticLog& log = parts.log;
    log.LogMessage("\nFlashOS - Type[%d]\n", upgradeType);

    if (IsProcessRunning(parts.processes, kMediaPlayerImage) == 1) return Outcome::PlayerRunning;

    log.LogMessage("Try load Main Resource...\n");
    const ImageResource resource = parts.resources.FindImage();
    if (resource.status == ImageResource::Status::NotFound) {
        log.LogMessage("FW Resource not found! Error [%d]\n", static_cast<int>(resource.lastError));
        // Without an image nothing can happen: say so rather than leave a
        // silent caller waiting on a dialog that never ends.
        return Outcome::ImageUnavailable;
    }
    if (resource.status != ImageResource::Status::Loaded || resource.bytes == nullptr) {
        log.LogMessage("FW Resource not loaded! Error [%d]\n",
                       static_cast<int>(resource.lastError));
        return Outcome::ImageUnavailable;
    }

    // The run's own copy of the image, freed on every path before the outcome
    // is returned. Memory that cannot be had is an image that cannot be loaded.
    const std::uint32_t imageSize = resource.size;
    const std::unique_ptr<std::uint8_t[]> image = parts.allocateImage(imageSize);
    if (!image) {
        log.LogMessage("FW Resource not loaded! Error [%d]\n",
                       static_cast<int>(kErrorNotEnoughMemory));
        return Outcome::ImageUnavailable;
    }
    if (imageSize > 0) std::memcpy(image.get(), resource.bytes, imageSize);
    // Checked on the bytes that would be sent, before the first request.
    if (!IsCarriedImageIntact(parts, resource, image.get(), imageSize))
        return Outcome::ImageUnavailable;

    std::uint32_t chunkSize = ChunkSizeFor(parts);

    log.LogMessage("Ready to start flashing\n");
    std::uint32_t preferredChunkSize = 0;
    const int startStatus = ValueShown(
        parts, parts.device.StartFWUpgrading(imageSize, upgradeType, &preferredChunkSize));
    if (!wire::IsStartReadyStatus(static_cast<std::uint32_t>(startStatus)))
        return Outcome::StartRefused;
    if (IsUsablePreferredChunkSize(preferredChunkSize)) {
        // Kept: "maz" is the log line's own spelling; log readers match it.
        log.LogMessage("Update maz to [%d]\n", static_cast<int>(preferredChunkSize));
        chunkSize = preferredChunkSize;
    }

    if (!WriteChunks(parts, upgradeType, image.get(), imageSize, chunkSize)) {
        return Outcome::ChunkFailed;
    }

    const int completion = ValueShown(parts, parts.device.CompleteFWUpgrading(upgradeType));
    parts.device.Close();
    return completion == 0 ? Outcome::Upgraded : Outcome::CompletionFailed;
}

}  // namespace tavrin
