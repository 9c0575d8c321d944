/*
 * Puts test doubles around the clock, device database, kernel I/O, resources and log files; they
 * pass calls on to an inner object while recording, holding or replacing some of them. UiRig
 * builds them around an emulator made from a scenario text and joins them into the Platform that a
 * dialog or a whole app run uses. Afterwards ParseTrace turns the emulator's trace lines into
 * named requests, and ExpectTraceShape checks their number and order. The clock, database, I/O and
 * log doubles guard their own state with a mutex and release it before calling inward.
 */
#include "core/ui_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/flash_app.h"
#include "emulator/driver_codes.h"
#include "support/program_resources.h"
#include "support/trace_calls.h"
#include "upgrade/sha256.h"

namespace tavrin {

// --- PacedClock ----------------------------------------------------------------

void PacedClock::Sleep(std::uint32_t ms) {
    clock_.Sleep(ms);
    // The inner clock has already been told of the full sleep; this short real pause gives other
    // threads time to run between two sleeps.
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    std::function<void(std::uint32_t)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The hook is copied under the lock and called after it is released, so a hook may call
        // OnSleep itself without deadlocking on mutex_.
        hook = onSleep_;
    }
    if (hook) hook(ms);
}

void PacedClock::OnSleep(std::function<void(std::uint32_t)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    onSleep_ = std::move(hook);
}

// --- ProbeCountingDatabase ------------------------------------------------------

std::unique_ptr<DeviceWalk> ProbeCountingDatabase::OpenDeviceWalk(const Guid& cls) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The time is noted before the walk is opened, so a probe counts even when opening it
        // fails.
        probes_.push_back(clock_.ElapsedMs());
    }
    return inner_.OpenDeviceWalk(cls);
}

std::vector<std::uint64_t> ProbeCountingDatabase::ProbeTimesMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return probes_;
}

// --- GatedKernelIo ---------------------------------------------------------------

IoResult GatedKernelIo::Control(OsHandle handle, std::uint32_t code, const void* input,
                                std::uint32_t inputSize, void* output, std::uint32_t outputSize) {
    std::optional<std::uint32_t> holdAfter;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holdAfter = holdAfter_;
    }
    // The gate looks at the emulator's count of data requests, not at the code of this call. After
    // HoldAfterData(3), the first call of any kind that finds the count at 3 or more is held
    // before it reaches the inner I/O; HoldAfterData(0) holds the very next call.
    if (holdAfter && emulator_.RequestCount(RequestKind::Data) >= *holdAfter) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Clearing the threshold makes the hold happen once: calls after the release pass straight
        // through until HoldAfterData is called again.
        holdAfter_.reset();
        holding_ = true;
        changed_.notify_all();
        // The wait frees mutex_, so Holding and Release can be called meanwhile. The predicate
        // covers spurious wakeups and a Release that came before the wait began.
        changed_.wait(lock, [this] { return released_; });
        holding_ = false;
    }
    return inner_.Control(handle, code, input, inputSize, output, outputSize);
}

void GatedKernelIo::HoldAfterData(std::uint32_t dataRequests) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdAfter_ = dataRequests;
    // Rearming must clear the flag, since a Release from an earlier hold leaves it true and the
    // new hold would end at once.
    released_ = false;
}

bool GatedKernelIo::Holding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return holding_;
}

void GatedKernelIo::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

// --- ResourcesOverride -----------------------------------------------------------

std::string ResourcesOverride::LoadText(unsigned id) {
    // This runs before the hidden ids are checked, so an id that is both hidden and raising raises
    // first. If raise_ returns normally, the lookup carries on.
    if (raisingText_ == id) raise_();
    for (unsigned hidden : hiddenTexts_) {
        if (hidden == id) return std::string();
    }
    return inner_.LoadText(id);
}

void ResourcesOverride::HideText(unsigned id) {
    hiddenTexts_.push_back(id);
}

void ResourcesOverride::RaiseOnText(unsigned id, std::function<void()> raise) {
    raisingText_ = id;
    raise_ = std::move(raise);
}

bool ResourcesOverride::ReadFixedFileVersion(FixedFileVersion* out) {
    // A forced failure wins over a version set with UseVersion, and leaves the caller's structure
    // untouched.
    if (versionFails_) return false;
    if (version_) {
        *out = *version_;
        return true;
    }
    return inner_.ReadFixedFileVersion(out);
}

ImageResource ResourcesOverride::FindImage() {
    return image_ ? *image_ : inner_.FindImage();
}

void ResourcesOverride::MissImage(ImageResource::Status status, std::uint32_t lastError) {
    ImageResource missing;
    missing.status = status;
    missing.lastError = lastError;
    image_ = missing;
}

void ResourcesOverride::UseImage(std::vector<std::uint8_t> bytes) {
    // The image only points into imageBytes_, so the bytes must be moved in before the pointer is
    // taken. The next UseImage or DamageImage changes that buffer, which ends the use of any image
    // found earlier.
    imageBytes_ = std::move(bytes);
    ImageResource image;
    image.status = ImageResource::Status::Loaded;
    image.bytes = imageBytes_.data();
    image.size = static_cast<std::uint32_t>(imageBytes_.size());
    // as a build carrying these bytes would record them
    image.digestRecorded = true;
    image.recordedDigest = Sha256Of(imageBytes_.data(), imageBytes_.size());
    image_ = image;
}

void ResourcesOverride::DamageImage() {
    // Starts from the inner image, so bytes given earlier to UseImage play no part.
    const ImageResource carried = inner_.FindImage();
    imageBytes_.assign(carried.bytes, carried.bytes + carried.size);
    // Flips the lowest bit of the middle byte: with 1000 bytes, byte 500 goes from 0x41 to 0x40,
    // say. The size stays the same, so only the content differs from the recorded digest. With an
    // empty image, at() throws.
    imageBytes_.at(imageBytes_.size() / 2) ^= 0x01;
    ImageResource damaged = carried;  // the digest recorded for the undamaged bytes
    damaged.bytes = imageBytes_.data();
    image_ = damaged;
}

void ResourcesOverride::UseVersion(std::uint16_t minor, std::uint16_t date) {
    FixedFileVersion version;
    // The high word is the major number, 1, and the low word the minor: minor 5 gives 0x00010005.
    version.fileVersionMS = 0x00010000u | minor;
    // The date goes into the high word. It is widened before the shift because a 16-bit value
    // would be promoted to signed int, where a date of 0x8000 or more reaches the sign bit.
    version.fileVersionLS = static_cast<std::uint32_t>(date) << 16 | 30772u;
    version_ = version;
}

void ResourcesOverride::FailVersion() {
    versionFails_ = true;
}

// --- TeeLogFileSystem ------------------------------------------------------------

class TeeLogFileSystem::File : public LogFile {
  public:
    // Sharing ownership of the copies lets an open log file go on writing even after the file
    // system that opened it is gone.
    File(std::unique_ptr<LogFile> inner, std::shared_ptr<Copies> copies, std::string name)
        : inner_(std::move(inner)), copies_(std::move(copies)), name_(std::move(name)) {}
    void Write(const char* text, std::size_t size) override {
        {
            std::lock_guard<std::mutex> lock(copies_->mutex);
            // The copy is made before the inner write, so it holds the text whatever the inner
            // file does with it.
            copies_->text[name_].append(text, size);
        }
        inner_->Write(text, size);
    }
    void Flush() override { inner_->Flush(); }

  private:
    std::unique_ptr<LogFile> inner_;
    std::shared_ptr<Copies> copies_;
    std::string name_;
};

std::unique_ptr<LogFile> TeeLogFileSystem::OpenLog(const std::string& name) {
    std::unique_ptr<LogFile> inner = inner_.OpenLog(name);
    // A failed open changes nothing here: the earlier copy under that name and the last opened
    // name both stay.
    if (!inner) return nullptr;
    {
        std::lock_guard<std::mutex> lock(copies_->mutex);
        // Opening a name again starts its copy afresh, so Written returns only the text since the
        // latest open.
        copies_->text[name].clear();
        copies_->lastOpened = name;
    }
    return std::make_unique<File>(std::move(inner), copies_, name);
}

std::string TeeLogFileSystem::Written(const std::string& name) const {
    std::lock_guard<std::mutex> lock(copies_->mutex);
    auto found = copies_->text.find(name);
    return found == copies_->text.end() ? std::string() : found->second;
}

std::string TeeLogFileSystem::LastOpened() const {
    std::lock_guard<std::mutex> lock(copies_->mutex);
    return copies_->lastOpened;
}

// --- the trace ---------------------------------------------------------------------

namespace {

// The little-endian word at `offset` of `bytes`; 0 when they end before it.
std::uint32_t Le32At(const rec::Bytes& bytes, std::size_t offset) {
    return bytes.size() >= offset + 4 ? emu::ReadLe32(&bytes[offset]) : 0;
}

// The request a Tavrin sees in a kernel-streaming property, by its set and id.
void NameProperty(const rec::Bytes& in, TracedRequest* request) {
    // Input too short for a header keeps the name "other" set by ParseTrace, as does an unknown
    // set or an unknown id in an upgrade set.
    if (in.size() < emu::kKsHeaderSize) return;
    const std::uint32_t id = Le32At(in, emu::kKsIdOffset);
    if (emu::SameSet(in.data(), emu::kDeviceInfoSet)) {
        request->op = "info";
    } else if (emu::SameSet(in.data(), emu::kUpgradeType0Set) ||
               emu::SameSet(in.data(), emu::kUpgradeType1Set)) {
        if (id == emu::kUpgradeStartId) request->op = "start";
        if (id == emu::kUpgradeStopId) request->op = "stop";
        if (id == emu::kUpgradeDataId) {
            request->op = "data";
            // Here the length is the word that follows the header, while a plain data ioctl takes
            // the size of its whole input.
            request->length = Le32At(in, emu::kKsHeaderSize);
        }
    }
}

}  // namespace

std::vector<TracedRequest> ParseTrace(const std::vector<std::string>& lines) {
    std::vector<TracedRequest> requests;
    for (const rec::RecordedCall& call : ReadCalls(lines)) {
        TracedRequest request;
        request.path = call.line.value("path", std::string());
        // A record without this field counts as failed.
        request.ok = call.line.value("ok", false);
        const std::string op = call.line.value("op", std::string());
        // Calls other than ioctls, such as open and close, keep their recorded name and have no
        // input to decode.
        if (op != "ioctl") {
            request.op = op;
            requests.push_back(request);
            continue;
        }
        const rec::Bytes in = rec::HexField(call.line, "in");
        request.op = "other";
        switch (RequestCode(call)) {
            case emu::kIoctlInfo:
                request.op = "info";
                break;
            case emu::kIoctlStart:
                request.op = "start";
                break;
            case emu::kIoctlStop:
                request.op = "stop";
                break;
            case emu::kIoctlAbort:
                request.op = "abort";
                break;
            case emu::kIoctlData:
                request.op = "data";
                request.length = static_cast<std::uint32_t>(in.size());
                break;
            case emu::kIoctlKsProperty:
                NameProperty(in, &request);
                break;
            default:
                break;
        }
        // The status is the first word of the reply. A reply shorter than four bytes gives 0, so a
        // zero status alone does not prove success; ok must be read too.
        if (request.op == "data") request.status = Le32At(rec::HexField(call.line, "out"), 0);
        requests.push_back(request);
    }
    return requests;
}

std::size_t FindOp(const std::vector<TracedRequest>& requests, const std::string& op,
                   std::size_t from) {
    for (std::size_t i = from; i < requests.size(); ++i) {
        if (requests[i].op == op) return i;
    }
    return std::string::npos;
}

std::size_t CountOp(const std::vector<TracedRequest>& requests, const std::string& op) {
    std::size_t count = 0;
    for (const TracedRequest& request : requests) count += request.op == op ? 1 : 0;
    return count;
}

// The ASSERT macros return only from this function, so a calling test carries on after a fatal
// failure here.
void ExpectTraceShape(const std::vector<TracedRequest>& requests, const TraceShape& shape,
                      std::uint32_t chunks) {
    const std::size_t starts = CountOp(requests, "start");
    const std::size_t data = CountOp(requests, "data");
    const std::size_t stops = CountOp(requests, "stop");
    const std::size_t aborts = CountOp(requests, "abort");
    std::size_t lastData = std::string::npos;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].op == "data") lastData = i;
    }
    switch (shape.kind) {
        case TraceShape::NoUpgrade:
            EXPECT_EQ(starts + data + stops + aborts, 0u);
            return;
        case TraceShape::StartRefused:
            EXPECT_EQ(starts, shape.count);
            EXPECT_EQ(data + stops + aborts, 0u);
            return;
        case TraceShape::Aborted: {
            // The count includes the failed chunk. With a count of 3, the trace start, data, data,
            // data, abort has its last data at index 3 and must have the abort at index 4.
            EXPECT_EQ(data, shape.count);
            EXPECT_EQ(stops, 0u);
            ASSERT_EQ(aborts, 1u);
            ASSERT_NE(lastData, std::string::npos);
            const TracedRequest& failed = requests[lastData];
            EXPECT_TRUE(!failed.ok || failed.status != 0) << "the last chunk did not fail";
            EXPECT_EQ(FindOp(requests, "abort"), lastData + 1) << "abort right after the chunk";
            return;
        }
        case TraceShape::Completed:
        case TraceShape::CompletedNotBack:
        case TraceShape::CompletionFailed: {
            EXPECT_EQ(data, chunks);
            EXPECT_EQ(aborts, 0u);
            ASSERT_EQ(stops, 1u);
            const std::size_t stop = FindOp(requests, "stop");
            EXPECT_EQ(stop, lastData + 1) << "the stop comes only after the last chunk";
            EXPECT_EQ(requests[stop].ok, shape.kind != TraceShape::CompletionFailed);
            // Guards the index below, as the stop could be the last request in the trace.
            ASSERT_LT(stop + 1, requests.size());
            EXPECT_EQ(requests[stop + 1].op, "close") << "the device is closed after the stop";
            bool reopened = false;
            for (std::size_t i = stop + 1; i < requests.size(); ++i) {
                // Only an open that succeeded counts, so failed attempts to find the device again
                // still fit CompletedNotBack.
                reopened = reopened || (requests[i].op == "open" && requests[i].ok);
            }
            EXPECT_EQ(reopened, shape.kind == TraceShape::Completed);
            return;
        }
    }
}


// --- UiRig -------------------------------------------------------------------------

UiRig::UiRig(const std::string& scenarioText) {
    Scenario scenario;
    std::string error;
    if (!ParseScenario(scenarioText, &scenario, &error)) throw std::runtime_error(error);
    emulator = Emulator::Create(scenario, virtualClock, &error);
    if (!emulator) throw std::runtime_error(error);
    // The wrappers refer to the emulator's objects, so they are built after it, and the Platform,
    // which refers to the wrappers, comes last.
    devices = std::make_unique<ProbeCountingDatabase>(emulator->devices(), virtualClock);
    io = std::make_unique<GatedKernelIo>(emulator->io(), *emulator);
    programResources = MakeProgramResources();
    resources = std::make_unique<ResourcesOverride>(*programResources);
    platform.reset(new Platform{{clock, *io, *devices, emulator->processes()},
                                {logFiles, processHost, *resources, ui}});
}

UiRig::~UiRig() {
    // The destructor body runs before the members are destroyed, so the log is stopped while its
    // file system still exists.
    log.StopLog();
}

void UiRig::StartLog() {
    log.StartLog(kTestLogName);
}

std::string UiRig::StopLog() {
    // Stopping first means that anything written while the log closes is in the returned text.
    log.StopLog();
    return logFiles.Written(kTestLogName);
}

std::unique_ptr<CFlashDlg> UiRig::MakeDialog() {
    return std::make_unique<CFlashDlg>(*platform, log);
}

std::int32_t UiRig::RunApp(const std::vector<std::string>& arguments) {
    const std::int32_t exitCode = RunFlashApp(
        *platform, log,
        [this] {
            auto made = std::make_unique<CFlashDlg>(*platform, log);
            // RunFlashApp gets ownership; the rig keeps a plain pointer, taken before the move, so
            // that hooks can reach the dialog during the run. It is cleared afterwards because the
            // dialog may be gone.
            dialog = made.get();
            return std::unique_ptr<MainDialog>(std::move(made));
        },
        arguments, "Global\\tavrin-ui-test");
    dialog = nullptr;
    return exitCode;
}

std::string UiRig::AppLog() const {
    return logFiles.Written(logFiles.LastOpened());
}

bool UiRig::AppLogKept() const {
    // Asks the underlying store, since the copy in logFiles remains even when the log itself has
    // been removed.
    return memoryLogs.Exists(logFiles.LastOpened());
}

std::vector<TracedRequest> UiRig::Requests() const {
    return ParseTrace(emulator->TraceLines());
}

std::vector<std::uint32_t> UiRig::SleepsSince(std::size_t first) const {
    std::vector<std::uint32_t> all = virtualClock.Sleeps();
    // The argument is an index into the recorded sleeps, not a time: with sleeps 10, 20, 30, a
    // first of 1 gives 20, 30 and a first of 3 gives none.
    if (first >= all.size()) return {};
    return std::vector<std::uint32_t>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
}

}  // namespace tavrin
