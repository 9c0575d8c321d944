// The upgrade run as a plain function, without a dialog: one table of device
// replies (start answers, preferred chunk size, a failing chunk, a failed
// completion, ...) against the outcome and the requests the run made.
#include "upgrade/upgrade_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/duvant_device.h"
#include "device/wire_format.h"
#include "doubles/memory_log_files.h"
#include "doubles/stand_ins.h"
#include "emulator/virtual_clock.h"
#include "log/diagnostic_log.h"
#include "support/occurrences.h"
#include "support/scripted_io.h"
#include "upgrade/sha256.h"

namespace tavrin {
namespace {

// The tests only compare the device's handle with kInvalidHandle, so this value matters only in
// being different from that one.
constexpr OsHandle kDeviceHandle = 0x10;
// A start answer that is a request failing at the driver.
constexpr std::uint32_t kRequestFails = 0xFFFF0000u;

// The legacy device, answering each request by its kind and writing down
// what was asked: "info", "start", "data <length>", "stop", "abort", "close".
class AnsweringDevice : public KernelIo {
  public:
    std::uint16_t product = 0x7A02;
    bool infoFails = false;
    // Used front to back, and the last answer stays and repeats: {1, 0} alone answers every start
    // with status 1, while {1, 0}, {1, 0}, {0, 0} gives 1 twice and 0 from then on. An empty list
    // answers {0, 0}.
    std::deque<std::pair<std::uint32_t, std::uint32_t>> startAnswers;  // status, preferred size
    std::optional<std::size_t> failingChunk;                           // counted from 0
    // Goes out in a reply that itself arrives, so the request succeeds and only its status says
    // no. It plays no part when failingChunkRefused is set.
    std::uint32_t failingStatus = 3;
    bool failingChunkRefused = false;  // the failing chunk's request fails at the driver
    bool completionFails = false;
    bool abortFails = false;

    std::vector<std::string> requests;
    // No start clears this, so it runs on over several runs. Comparing it with an image works for
    // the first run of a fixture only.
    std::vector<std::uint8_t> received;  // the bytes of every accepted chunk

    // Any path but the legacy name is answered as absent, so a handle can only come from that
    // name.
    OsHandle Open(const std::string& path) override {
        return path == wire::kLegacyDeviceName ? kDeviceHandle : kInvalidHandle;
    }
    void Close(OsHandle) override { requests.push_back("close"); }
    std::string ErrorText(std::uint32_t) override { return "failed"; }

    // Each request is written down before its failure is decided, so a refused one shows in the
    // list as well. A failure at the driver returns false and leaves the reply buffer untouched; a
    // bad status comes back as a successful request with the status in the reply.
    IoResult Control(OsHandle, std::uint32_t code, const void* input, std::uint32_t inputSize,
                     void* output, std::uint32_t outputSize) override {
        auto* reply = static_cast<std::uint8_t*>(output);
        switch (code) {
            case wire::kIoctlKvGetDeviceInfo:
                requests.push_back("info");
                if (infoFails) return {false, 0, kErrorGenFailure};
                // Only the product id is written; the rest of the record stays as the caller
                // passed it in.
                wire::PutU16(reply + wire::kLegacyInfoProductIdOffset, product);
                return {true, outputSize, 0};
            case wire::kIoctlKvFwUpgradeStart: {
                requests.push_back("start");
                dataCount_ = 0;  // chunks are counted from the start
                const auto answer =
                    startAnswers.empty() ? std::make_pair(0u, 0u) : startAnswers.front();
                // The answer was copied above, so popping does not touch it. The last one is never
                // popped, which is what makes it repeat.
                if (startAnswers.size() > 1) startAnswers.pop_front();
                // The marker sits in the status field but is caught here and never gets into a
                // reply. It has used up its turn in the list like any other answer.
                if (answer.first == kRequestFails) return {false, 0, kErrorGenFailure};
                wire::PutU32(reply, answer.first);
                wire::PutU32(reply + 4, answer.second);
                return {true, wire::kStartReplySize, 0};
            }
            case wire::kIoctlKvFwUpgradeData: {
                requests.push_back("data " + std::to_string(inputSize));
                // Compared before the count goes up, so 0 names the first chunk after a start. An
                // empty failingChunk lets every chunk through.
                const bool fails = failingChunk && *failingChunk == dataCount_;
                ++dataCount_;
                if (fails && failingChunkRefused) return {false, 0, kErrorGenFailure};
                const auto* bytes = static_cast<const std::uint8_t*>(input);
                // A chunk answered with a failing status is left out, so received holds only what
                // the device took.
                if (!fails) received.insert(received.end(), bytes, bytes + inputSize);
                wire::PutU32(reply, fails ? failingStatus : 0);
                return {true, wire::kStatusReplySize, 0};
            }
            case wire::kIoctlKvFwUpgradeStop:
                requests.push_back("stop");
                if (completionFails) return {false, 0, kErrorGenFailure};
                wire::PutU32(reply, 0);
                return {true, wire::kStatusReplySize, 0};
            case wire::kIoctlKvFwUpgradeAbort:
                requests.push_back("abort");
                if (abortFails) return {false, 0, kErrorGenFailure};
                wire::PutU32(reply, 0);
                return {true, wire::kStatusReplySize, 0};
        }
        // Every case above returns, so only a code none of them handles gets here. The "other"
        // entry then breaks the comparison with the expected requests.
        requests.push_back("other");
        return {false, 0, kErrorInvalidFunction};
    }

  private:
    std::size_t dataCount_ = 0;
};

// Resources with nothing but an image: there is no text and no file version to be had, and
// FindImage answers from the fields a test has set.
class ImageOnly : public Resources {
  public:
    std::vector<std::uint8_t> image;
    ImageResource::Status status = ImageResource::Status::Loaded;
    // The digest recorded beside the image: the image's own unless set.
    bool digestRecorded = true;
    // While this is empty, FindImage works the digest out from the image on each call, so a test
    // may change the image without touching the digest.
    std::optional<ImageDigest> recordedDigest;
    std::string LoadText(unsigned) override { return std::string(); }
    bool ReadFixedFileVersion(FixedFileVersion*) override { return false; }
    ImageResource FindImage() override {
        ImageResource found;
        found.status = status;
        if (status == ImageResource::Status::Loaded) {
            // Points into the vector, so the image must not be assigned or resized while a run may
            // still read it.
            found.bytes = image.data();
            found.size = static_cast<std::uint32_t>(image.size());
            // The flag travels apart from the digest, which is filled in even when the flag is
            // false. A test can thus set a digest and still have it count as not recorded.
            found.digestRecorded = digestRecorded;
            found.recordedDigest =
                recordedDigest ? *recordedDigest : Sha256Of(image.data(), image.size());
        } else {
            // The image test expects this number back in the log, as "Error [1814]".
            found.lastError = 1814;
        }
        return found;
    }
    std::string ApplicationName() override { return "TavrinUpgrade"; }
};

// Writes down the reports: "begin <steps>", "step", "end".
class RecordingProgress : public ProgressSink {
  public:
    std::vector<std::string> reports;
    void Begin(std::uint32_t steps) override {
        reports.push_back("begin " + std::to_string(steps));
    }
    void Step() override { reports.push_back("step"); }
    void End() override { reports.push_back("end"); }
};

// An allocator for Run that never has memory, to reach the path where the image was found but the
// run cannot make its own copy.
std::unique_ptr<std::uint8_t[]> NoMemory(std::uint32_t) {
    return nullptr;
}

// The requests of a run, from a compact spelling: "data 64 x3" stands for
// three "data 64" in a row.
std::vector<std::string> Requests(const std::vector<std::string>& spelled) {
    std::vector<std::string> requests;
    for (const std::string& item : spelled) {
        // The last " x" splits the item: in "data 64 x3" it is found at 7, the count "3" starts at
        // 9 and the first 7 characters, "data 64", are the request. An item without " x" stands
        // for itself.
        const std::size_t times = item.rfind(" x");
        if (times == std::string::npos) {
            requests.push_back(item);
        } else {
            requests.insert(requests.end(), std::stoul(item.substr(times + 2)),
                            item.substr(0, times));
        }
    }
    return requests;
}

// One row of the table. Chunks are 64 bytes, or 8 for products 0x7A10 and 0x7A11, unless the start
// prefers another size: 1 and 512 are taken, 0 and 513 are not. An image of 165160 bytes thus goes
// out as 2580 chunks of 64 and one of 40, as 20645 of 8, or as 322 of 512 and one of 296.
struct RunCase {
    const char* name;
    std::uint32_t imageSize;
    std::uint16_t product;
    // Handed to the device as they are, so the last pair repeats for as long as the run goes on
    // asking.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> startAnswers;
    std::optional<std::size_t> failingChunk;
    bool completionFails;  // the completion request fails at the driver
    Outcome outcome;
    std::vector<std::string> requests;
    // In milliseconds, one entry per wait. Statuses 1 and 2 mean wait and ask again, for six
    // starts at most. A device that is never ready costs six waits, as the sixth answer is waited
    // on too; one ready at the sixth start costs five. A start that fails at the driver is not
    // waited on.
    std::vector<std::uint32_t> sleeps;  // the start's waits while the device is not ready
};

// Shared by the table test and the single tests below. Only the TEST_P has a parameter, so
// GetParam must not be called from a TEST_F or from the fixture itself.
class UpgradeRunTest : public ::testing::TestWithParam<RunCase> {
  protected:
    UpgradeRunTest() {
        log.StartLog("run.log");
        device.Open();
        // Drops whatever opening the device left in the list, so that a test sees the requests of
        // its run alone.
        answering.requests.clear();
    }

    // A refused request the run shows goes down among the requests, as
    // "shown <text> | <caption>", so its place between them is seen.
    Outcome Run(ImageAllocator allocate = AllocateImageBuffer) {
        // Notices go into the same list as the requests, because two separate lists could not show
        // which came first.
        const RequestErrorNotice shown = [this](const std::string& text,
                                                const std::string& caption) {
            answering.requests.push_back("shown " + text + " | " + caption);
        };
        return RunUpgrade(
            UpgradeRunParts{device, processes, resources, progress, log, silent, shown, allocate},
            0);
    }

    // Stops the log before reading it, so call it after the last run of a test. The file stays
    // behind, and the log file double refuses to open a name that exists.
    std::string LogText() {
        log.StopLog();
        return files.Contents("run.log");
    }

    static std::vector<std::uint8_t> Image(std::uint32_t size) {
        std::vector<std::uint8_t> image(size);
        // Byte i is i * 7 + 1 cut to eight bits: 1, 8, 15 and so on, with 253 at index 36 followed
        // by 4. The pattern repeats only after 256 bytes, so neighbouring chunks of 64 differ and
        // a swapped or repeated one shows up in the received bytes.
        for (std::uint32_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return image;
    }

    // The order of these members matters. They are constructed as declared: log is built from
    // clock and files, and device from clock, answering, db, processes and log, so each has to
    // stand below what it is built from.
    AnsweringDevice answering;
    ScriptedDeviceDatabase db;
    VirtualClock clock;
    MemoryLogFileSystem files;
    DiagnosticLog log{clock, files};
    // The player is not in this list, so a run gets past the check for it unless a test adds it.
    ListedProcesses processes{{"C:\\Windows\\explorer.exe"}};
    CDuvantDevice device{{clock, answering, db, processes}, log};
    bool silent = true;  // the run's mode: refused requests are shown unless it is silent
    ImageOnly resources;
    RecordingProgress progress;
};

TEST_P(UpgradeRunTest, RepliesGiveTheOutcomeAndTheRequests) {
    const RunCase& c = GetParam();
    answering.product = c.product;
    answering.startAnswers.assign(c.startAnswers.begin(), c.startAnswers.end());
    answering.failingChunk = c.failingChunk;
    answering.completionFails = c.completionFails;
    resources.image = Image(c.imageSize);

    EXPECT_EQ(Run(), c.outcome);
    EXPECT_EQ(answering.requests, Requests(c.requests));
    // Compared as a list, so both the number of waits and the length of each have to match.
    EXPECT_EQ(clock.Sleeps(), c.sleeps);
    // Only a finished run must have delivered the image whole and in order; the other outcomes
    // stop part of the way or say nothing about the bytes.
    if (c.outcome == Outcome::Upgraded) {
        EXPECT_EQ(answering.received, resources.image);
    }
    // closed after the completion, successful or not; left open otherwise
    const bool completed = c.outcome == Outcome::Upgraded || c.outcome == Outcome::CompletionFailed;
    EXPECT_EQ(device.Handle() == kInvalidHandle, completed);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Upgrade, UpgradeRunTest,
    ::testing::Values(
        RunCase{"WholeChunksAndAShortLast", 100, 0x7A02, {{0, 0}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start", "data 64", "data 36", "stop", "close"}, {}},
        RunCase{"ExactMultipleHasNoShortChunk", 128, 0x7A02, {{0, 0}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start", "data 64 x2", "stop", "close"}, {}},
        // the carried image's size, at 64, 8 and 512 bytes a chunk
        RunCase{"CarriedImageAt64", 165160, 0x7A02, {{0, 0}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start", "data 64 x2580", "data 40", "stop", "close"}, {}},
        RunCase{"CarriedImageAt8", 165160, 0x7A10, {{0, 0}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start", "data 8 x20645", "stop", "close"}, {}},
        RunCase{"CarriedImageAt512", 165160, 0x7A02, {{0, 512}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start", "data 512 x322", "data 296", "stop", "close"}, {}},
        RunCase{"ImageSmallerThanAChunk", 40, 0x7A02, {{0, 0}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start", "data 40", "stop", "close"}, {}},
        RunCase{"Product7A10TakesEightBytes", 20, 0x7A10, {{0, 0}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start", "data 8 x2", "data 4", "stop", "close"}, {}},
        RunCase{"Product7A11TakesEightBytes", 16, 0x7A11, {{0, 0}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start", "data 8 x2", "stop", "close"}, {}},
        RunCase{"PreferredSizeBeatsEight", 1100, 0x7A10, {{0, 512}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start", "data 512 x2", "data 76", "stop", "close"}, {}},
        RunCase{"PreferredOneIsTaken", 3, 0x7A02, {{0, 1}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start", "data 1 x3", "stop", "close"}, {}},
        RunCase{"Preferred513IsIgnored", 100, 0x7A02, {{0, 513}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start", "data 64", "data 36", "stop", "close"}, {}},
        RunCase{"Preferred513KeepsEight", 16, 0x7A11, {{0, 513}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start", "data 8 x2", "stop", "close"}, {}},
        RunCase{"StartStatusFourIsReady", 64, 0x7A02, {{4, 0}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start", "data 64", "stop", "close"}, {}},
        RunCase{"NotReadyTwiceThenReady", 64, 0x7A02, {{1, 0}, {1, 0}, {0, 0}}, std::nullopt, false,
                Outcome::Upgraded, {"info", "start x3", "data 64", "stop", "close"}, {1000, 1000}},
        RunCase{"NeverReadyIsRefused", 64, 0x7A02, {{1, 0}}, std::nullopt, false,
                Outcome::StartRefused, {"info", "start x6"}, {1000, 1000, 1000, 1000, 1000, 1000}},
        RunCase{"NotReadyFiveTimesThenReady", 64, 0x7A02, {{2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {4, 0}},
                std::nullopt, false, Outcome::Upgraded, {"info", "start x6", "data 64", "stop", "close"},
                {1000, 1000, 1000, 1000, 1000}},
        RunCase{"FailedStartRequestIsRefusedAtOnce", 64, 0x7A02, {{kRequestFails, 0}}, std::nullopt, false,
                Outcome::StartRefused, {"info", "start"}, {}},
        RunCase{"FirstChunkFails", 100, 0x7A02, {{0, 0}}, 0, false,
                Outcome::ChunkFailed, {"info", "start", "data 64", "abort"}, {}},
        RunCase{"LastChunkFails", 100, 0x7A02, {{0, 0}}, 1, false,
                Outcome::ChunkFailed, {"info", "start", "data 64", "data 36", "abort"}, {}},
        RunCase{"CompletionFails", 64, 0x7A02, {{0, 0}}, std::nullopt, true,
                Outcome::CompletionFailed, {"info", "start", "data 64", "stop", "close"}, {}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });
// clang-format on

TEST_F(UpgradeRunTest, FailedInformationQueryTakesTheDefaultChunkSize) {
    // the zero-filled record asks for no small chunks
    answering.infoFails = true;
    // This product would bring chunks of 8, but the failed query returns before the device writes
    // it, so the run never learns of it. The 100 bytes go out as 64 and 36.
    answering.product = 0x7A10;
    resources.image = Image(100);
    EXPECT_EQ(Run(), Outcome::Upgraded);
    EXPECT_EQ(answering.requests,
              Requests({"info", "start", "data 64", "data 36", "stop", "close"}));
    // Read last, because LogText stops the log.
    EXPECT_EQ(Occurrences(LogText(), "Keep max at 64"), 1u);
}

// Each refused request is shown as soon as its command returns, before the
// run's next request; a silent run shows none.
TEST_F(UpgradeRunTest, RefusedRequestsAreShownAsTheirCommandsReturnUnlessSilent) {
    struct Case {
        const char* name;
        bool infoFails;
        std::uint32_t startAnswer;
        // Refused at the driver, not by a status in the reply: the loop below sets
        // failingChunkRefused for every case, which has no effect while this is empty.
        std::optional<std::size_t> refusedChunk;
        bool abortFails;
        bool completionFails;
        Outcome outcome;
        std::vector<std::string> requests;  // "shown" where the notice comes
    };
    // clang-format off
    const Case cases[] = {
        {"Info", true, 0, std::nullopt, false, false, Outcome::Upgraded,
         {"info", "shown", "start", "data 64", "stop", "close"}},
        {"Start", false, kRequestFails, std::nullopt, false, false, Outcome::StartRefused,
         {"info", "start", "shown"}},
        {"ChunkAndAbort", false, 0, 1, true, false, Outcome::ChunkFailed,
         {"info", "start", "data 64", "data 36", "shown", "abort", "shown"}},
        {"ChunkOnly", false, 0, 0, false, false, Outcome::ChunkFailed,
         {"info", "start", "data 64", "shown", "abort"}},
        {"Completion", false, 0, std::nullopt, false, true, Outcome::CompletionFailed,
         {"info", "start", "data 64", "stop", "shown", "close"}},
    };
    // clang-format on
    for (const bool silentRun : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (silentRun ? " silent" : ""));
            // A run that reached the completion leaves the device closed and the others leave it
            // open, so both states turn up here. Each case starts from a newly opened device.
            if (device.Handle() != kInvalidHandle) device.Close();
            device.Open();
            silent = silentRun;
            // Has to come after the close and open above, since closing writes "close" into the
            // list.
            answering.requests.clear();
            answering.infoFails = c.infoFails;
            // Replaces the whole list, so no answer of the case before is left over.
            answering.startAnswers = {{c.startAnswer, 0}};
            answering.failingChunk = c.refusedChunk;
            answering.failingChunkRefused = true;
            answering.abortFails = c.abortFails;
            answering.completionFails = c.completionFails;
            // Chunk 1 exists only if the image is longer than 64 bytes: 100 gives 64 and 36, and
            // 64 gives a single chunk. An empty refusedChunk compares unequal to 1 and takes the
            // 64.
            resources.image = Image(c.refusedChunk == 1u ? 100 : 64);
            progress.reports.clear();

            EXPECT_EQ(Run(), c.outcome);
            std::vector<std::string> expected;
            for (const std::string& request : c.requests) {
                // The marker becomes the notice made of the device's ErrorText, "failed", and the
                // caption "Error"; in a silent run it is dropped. The requests around it stay the
                // same, so silence may change what is shown but not what is sent.
                if (request != "shown") {
                    expected.push_back(request);
                } else if (!silent) {
                    expected.push_back("shown failed | Error");
                }
            }
            EXPECT_EQ(answering.requests, expected);
        }
    }
}

TEST_F(UpgradeRunTest, LogsHowTheChunkSizeWasChosen) {
    struct Case {
        std::uint16_t product;
        std::uint32_t preferred;
        // The complete set of size lines for the case. They end in "\r\n" because the log file
        // double puts a '\r' before each '\n'.
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0x7A02, 0, {"Keep max at 64\r\n"}},
        {0x7A10, 0, {"Change max to 8\r\n"}},
        {0x7A02, 513, {"Keep max at 64\r\n"}},
        {0x7A10, 512, {"Change max to 8\r\n", "Update maz to [512]\r\n"}},
    };
    // Ends the fixture's run.log, so that each case can log to a file of its own.
    log.StopLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        SCOPED_TRACE(c.preferred);
        // An upgraded run closes the device, so every case after the first has to open it again.
        if (device.Handle() == kInvalidHandle) device.Open();
        answering.product = c.product;
        answering.startAnswers = {{0, c.preferred}};
        resources.image = Image(16);
        log.StartLog("size.log");
        EXPECT_EQ(Run(), Outcome::Upgraded);
        log.StopLog();
        const std::string text = files.Contents("size.log");
        // Needed before the name can be used again, as an existing file is not opened. The log is
        // stopped first because an open file is not deleted.
        files.DeleteLog("size.log");
        // Counts all three kinds of size line, so a line too many fails as well. With a preference
        // of 512 on 0x7A10 both the change to 8 and the update to 512 are logged; a preference of
        // 513 leaves the one "Keep max" line.
        std::size_t lines = 0;
        for (const char* line : {"Keep max at 64", "Change max to 8", "Update maz to"})
            lines += Occurrences(text, line);
        EXPECT_EQ(lines, c.lines.size()) << text;
        for (const std::string& line : c.lines) EXPECT_EQ(Occurrences(text, line), 1u) << text;
    }
}

TEST_F(UpgradeRunTest, RunningPlayerStopsTheRunBeforeAnyRequest) {
    // Listed behind explorer.exe, so the check has to look further than the first process.
    processes.names.push_back("C:\\Program Files\\Lumivox\\LUMIVOX2.EXE");
    resources.image = Image(64);
    EXPECT_EQ(Run(), Outcome::PlayerRunning);
    EXPECT_TRUE(answering.requests.empty());
    EXPECT_TRUE(progress.reports.empty());
}

TEST_F(UpgradeRunTest, ImageThatCannotBeHadStopsTheRunBeforeAnyRequest) {
    // Three ways to be without an image: two come from the resources, and the third from the
    // allocator after the image itself was found. That last one is logged with error 8, not with
    // the 1814 of the resources.
    struct Case {
        ImageResource::Status status;
        ImageAllocator allocate;
        const char* logLine;
    };
    const Case cases[] = {
        {ImageResource::Status::NotFound, AllocateImageBuffer,
         "FW Resource not found! Error [1814]"},
        {ImageResource::Status::NotLoaded, AllocateImageBuffer,
         "FW Resource not loaded! Error [1814]"},
        // no memory for the run's copy of the image: as an image that cannot be loaded
        {ImageResource::Status::Loaded, NoMemory, "FW Resource not loaded! Error [8]"},
    };
    log.StopLog();
    for (const Case& c : cases) {
        resources.status = c.status;
        resources.image = Image(64);
        log.StartLog("image.log");
        EXPECT_EQ(Run(c.allocate), Outcome::ImageUnavailable) << c.logLine;
        log.StopLog();
        EXPECT_EQ(Occurrences(files.Contents("image.log"), c.logLine), 1u) << c.logLine;
        files.DeleteLog("image.log");
        // The list is not cleared between cases, so this holds for all cases run so far.
        EXPECT_TRUE(answering.requests.empty()) << c.logLine;
        EXPECT_TRUE(progress.reports.empty()) << c.logLine;
    }
}

// An image that is not the one recorded beside it, or that nothing vouches
// for, is an image that cannot be loaded: not a request goes out. The image
// is "abc" and the digest recorded the empty message's, so the log line's
// digests are the published ones.
TEST_F(UpgradeRunTest, DamagedImageStopsTheRunBeforeAnyRequest) {
    struct Case {
        bool recorded;
        const char* logLine;
    };
    const Case cases[] = {
        {true,
         "FW Resource damaged! Carried image SHA-256 expected "
         "[e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855] found "
         "[ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad]"},
        {false,
         "FW Resource damaged! Carried image SHA-256 expected [none recorded] found "
         "[ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad]"},
    };
    log.StopLog();
    for (const Case& c : cases) {
        resources.image = {'a', 'b', 'c'};
        resources.digestRecorded = c.recorded;
        // Set in both cases. In the second the flag says nothing is recorded, so the log has to
        // read "none recorded" and this digest must not appear.
        resources.recordedDigest = Sha256Of(nullptr, 0);
        log.StartLog("image.log");
        EXPECT_EQ(Run(), Outcome::ImageUnavailable) << c.logLine;
        log.StopLog();
        EXPECT_EQ(Occurrences(files.Contents("image.log"), c.logLine), 1u) << c.logLine;
        files.DeleteLog("image.log");
        EXPECT_TRUE(answering.requests.empty()) << c.logLine;
        EXPECT_TRUE(progress.reports.empty()) << c.logLine;
    }
}

TEST_F(UpgradeRunTest, ProgressBeginsAfterTheStartStepsPerChunkAndEndsOnEveryWritingPath) {
    // Two chunks, 64 and 36 bytes, hence "begin 2" and two steps.
    resources.image = Image(100);
    EXPECT_EQ(Run(), Outcome::Upgraded);
    EXPECT_EQ(progress.reports, (std::vector<std::string>{"begin 2", "step", "step", "end"}));

    progress.reports.clear();
    // The upgraded run closed the device. The failed chunk below leaves it open, so the third run
    // needs no further Open.
    device.Open();
    answering.failingChunk = 1;
    EXPECT_EQ(Run(), Outcome::ChunkFailed);
    // Only the accepted first chunk is a step; the refused second one gives none, yet the end is
    // still reported.
    EXPECT_EQ(progress.reports, (std::vector<std::string>{"begin 2", "step", "end"}));

    progress.reports.clear();
    // Status 2 repeats, so the run gives up at the start. Progress has not begun by then, and
    // there is nothing to end.
    answering.startAnswers = {{2, 0}};
    EXPECT_EQ(Run(), Outcome::StartRefused);
    EXPECT_TRUE(progress.reports.empty());
}

}  // namespace
}  // namespace tavrin
