// The emulated Tavrin through the kernel I/O seam: what it reports, how it
// takes an image, when it changes its firmware, and its planted faults.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "tests/core/emu_requests.h"

namespace tavrin {
namespace {

using namespace emu_test;

// The old version has to equal the firmware the emulated device starts with when a scenario names
// none, since most tests here set no firmware and compare with it. The new one goes into the
// images the tests build.
constexpr std::uint32_t kNewVersion = 0x01031B59;
constexpr std::uint32_t kOldVersion = 0x01001B58;

// One way to reach the device. The scenario text is the front part of what a test builds with, and
// the flag picks the request form and the reply layout to expect.
struct TransportCase {
    const char* name;
    const char* scenario;
    bool legacy;
};

// The AVStream row adds two filters of other makers, so these tests also need the connection to
// reach the right one among three.
const TransportCase kTransports[] = {
    {"legacy", "transport=legacy", true},
    {"avstream", "transport=avstream;other_filters=2", false},
};

// GoogleTest finds this by argument-dependent lookup and prints the name as the parameter; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const TransportCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs each test once per transport. Tests that loop over cases build a fresh emulator in each
// pass, so request counts and planted faults start over; their clients are local to the loop body
// and are gone before the next build.
class EmuDeviceTest : public EmuTest, public ::testing::WithParamInterface<TransportCase> {
  protected:
    void BuildWith(const std::string& extra) {
        Build(std::string(GetParam().scenario) + ";" + extra);
    }
    // Hides the base function that takes the transport flag. The qualified call is needed, as the
    // plain name would find this function, which takes no argument.
    std::unique_ptr<Client> Connect() { return EmuTest::Connect(GetParam().legacy); }
};

// The name becomes the suffix of the test name, so it must be unique and keep to the characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(EmuTransports, EmuDeviceTest, ::testing::ValuesIn(kTransports),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(EmuDeviceTest, ReportsProductAndFirmwareWhereTheLayoutPutsThem) {
    BuildWith("product=7A10;firmware=01031B59");
    auto client = Connect();
    ASSERT_TRUE(client->IsOpen());
    Reply info = client->Info();
    ASSERT_TRUE(info.result.ok);
    if (GetParam().legacy) {
        // The legacy record is 132 bytes with product and firmware as 32-bit little-endian words
        // at 28 and 36. The text field covers bytes 68 to 99, so a zero in byte 99 shows that it
        // is terminated.
        ASSERT_EQ(info.out.size(), 132u);
        EXPECT_EQ(info.Word(28), 0x7A10u);
        EXPECT_EQ(info.Word(36), 0x01031B59u);
        EXPECT_EQ(info.out[99], 0) << "the text field must end within its 32 bytes";
        EXPECT_NE(info.out[68], 0) << "the text field holds a text";
    } else {
        // The filter's reply is 38 bytes and packs its fields differently: a status word at 0, the
        // product as two bytes at 4, low byte first (0x7A10 gives 10 7A), and the firmware at 14,
        // which is not a multiple of four.
        ASSERT_EQ(info.out.size(), 38u);
        EXPECT_EQ(info.Word(0), 0u);
        EXPECT_EQ(info.out[4], 0x10);
        EXPECT_EQ(info.out[5], 0x7A);
        EXPECT_EQ(Bytes(info.out.begin() + 14, info.out.begin() + 18),
                  (Bytes{0x59, 0x1B, 0x03, 0x01}));
    }
    // Exactly one, so connecting by itself adds no counted information query. The fault tests rely
    // on this when they number requests.
    EXPECT_EQ(emulator->RequestCount(RequestKind::Info), 1u);
}

// What the device makes of an upload, by what arrives between start and stop.
struct UploadCase {
    const char* name;
    std::function<Bytes(Bytes)> damage;  // the bytes actually sent
    int announcedDelta;                  // code size announced relative to the image
    bool abortBeforeCompletion;
    Completion outcome;
    std::size_t chunkAfter = 0;  // bytes of one more data request after the image
};

TEST_P(EmuDeviceTest, TakesTheNewVersionOnlyFromAWholeIntactImage) {
    // The announced size separates the outcomes. For the 1016-byte image, a delta of -1 announces
    // 1015 and one of 8 announces 1024; both end as Incomplete although the bytes are intact.
    // Damaged is expected only where the count is right and the content is not.
    const std::vector<UploadCase> cases = {
        {"intact", [](Bytes b) { return b; }, 0, false, Completion::Applied},
        {"payload byte flipped",
         [](Bytes b) {
             // One bit changes and the length stays 1016, so the size check passes and the content
             // check has to find it.
             b[100] ^= 0x01;
             return b;
         },
         0, false, Completion::Damaged},
        {"bad magic",
         [](Bytes b) {
             b[0] = 'X';
             return b;
         },
         0, false, Completion::Damaged},
        {"last chunk missing",
         [](Bytes b) {
             // Leaves 976 of 1016 bytes: fifteen chunks of 64 and a rest of 16 in place of 56.
             b.resize(b.size() - 40);
             return b;
         },
         0, false, Completion::Incomplete},
        {"more than announced", [](Bytes b) { return b; }, -1, false, Completion::Incomplete},
        {"fewer than announced", [](Bytes b) { return b; }, 8, false, Completion::Incomplete},
        {"aborted", [](Bytes b) { return b; }, 0, true, Completion::NotStarted},
        // a device takes nothing past the size it was told
        {"a chunk past the image", [](Bytes b) { return b; }, 0, false, Completion::Incomplete, 64},
    };
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildWith("reload=0");
        const Bytes image = MakeImage(kNewVersion, 1000);  // 1016 bytes: 15 chunks of 64 and 56
        const Bytes sent = c.damage(image);
        auto client = Connect();
        // The announced size is taken from the undamaged image, not from the bytes sent, or the
        // shortened upload would look whole. With a delta of -1 the unsigned sum wraps round, so
        // 1016 becomes 1015 before the cast.
        ASSERT_TRUE(
            client->SendImage(sent, static_cast<std::uint32_t>(image.size() + c.announcedDelta)));
        if (c.chunkAfter != 0) {
            const Bytes extra(c.chunkAfter, 0x5A);
            client->Data(extra.data(), extra.size());
        }
        // Holds for the faulty uploads too: the image is judged at completion, not while it
        // arrives.
        EXPECT_TRUE(emulator->UpgradeActive());
        // The abort ends the session at once. The completion below is sent all the same and must
        // find nothing started.
        if (c.abortBeforeCompletion) {
            EXPECT_TRUE(client->Abort().result.ok);
            EXPECT_FALSE(emulator->UpgradeActive());
        }
        // The request succeeds in every case, even for a damaged image. A caller cannot tell from
        // it whether the firmware was taken; here the emulator's own record tells.
        EXPECT_TRUE(client->Complete().result.ok);
        EXPECT_EQ(emulator->LastCompletion(), c.outcome);
        const bool applied = c.outcome == Completion::Applied;
        EXPECT_EQ(emulator->FirmwareVersion(), applied ? kNewVersion : kOldVersion);

        // the driver has been reloaded (reload=0): a new handle reads the version back
        auto again = Connect();
        Reply info = again->Info();
        ASSERT_TRUE(info.result.ok);
        // Reads the version through the driver as well, at byte 36 of the legacy record or byte 14
        // of the filter's reply, so the device and what it reports must agree.
        EXPECT_EQ(info.Word(GetParam().legacy ? 36 : 14), applied ? kNewVersion : kOldVersion);
    }
}

// A start is repeated until its first status word is an accepting one, and both 0 and 4 accept.
// The request itself succeeds even while the device is not ready, so its result alone does not say
// that a session is open.
TEST_P(EmuDeviceTest, StartAnswersNotReadyThenReadyWithTheChunkSize) {
    struct Case {
        const char* scenario;
        // One entry for each start sent, the last being the accepted one: not_ready=2 gives 1, 1
        // and then 0.
        std::vector<std::uint32_t> status0;  // of successive start requests
        std::uint32_t chunk;
    };
    const std::vector<Case> cases = {
        {"", {0}, 0},
        {"ready_status=4;chunk=512", {4}, 512},
        {"not_ready=2;chunk=8", {1, 1, 0}, 8},
        {"not_ready=1;ready_status=4", {1, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        BuildWith(c.scenario);
        auto client = Connect();
        for (std::size_t i = 0; i < c.status0.size(); ++i) {
            Reply start = client->Start(1000);
            ASSERT_TRUE(start.result.ok);
            ASSERT_EQ(start.out.size(), 8u);
            EXPECT_EQ(start.Word(0), c.status0[i]) << "start " << i + 1;
            // The chunk size is in the second word of the not-ready replies too, not just in the
            // accepting one.
            EXPECT_EQ(start.Word(4), c.chunk) << "start " << i + 1;
            // True for the last start only. With the statuses 1, 1, 0 the session is closed,
            // closed, then open.
            EXPECT_EQ(emulator->UpgradeActive(), i + 1 == c.status0.size());
        }
    }
}

TEST_P(EmuDeviceTest, PlantedFaultsStrikeTheChosenRequest) {
    const Bytes chunk(64, 0x5A);
    struct Case {
        const char* scenario;
        // Takes the client as an argument because the table is built before the client exists.
        std::function<Reply(Client&)> request;  // made after an accepted start
        bool ok;
        std::optional<std::uint32_t> status;  // first reply word when ok, if it is a status
    };
    // The number after @ counts requests of that kind, and the first is struck when there is none.
    // The test's own start is number 1, so start@2 strikes the request under test and start@3
    // leaves it alone. A fail breaks the request itself, while reject=data@1=7 lets it succeed
    // with 7 as its status.
    const std::vector<Case> cases = {
        {"fail=info", [](Client& c) { return c.Info(); }, false, 0},
        {"fail=info@1", [](Client& c) { return c.Info(); }, false, 0},
        {"fail=info@2", [](Client& c) { return c.Info(); }, true, std::nullopt},
        {"fail=start@2", [](Client& c) { return c.Start(64); }, false, 0},
        {"fail=start@3", [](Client& c) { return c.Start(64); }, true, 0},
        {"fail=data@1", [&](Client& c) { return c.Data(chunk.data(), 64); }, false, 0},
        {"fail=data@2", [&](Client& c) { return c.Data(chunk.data(), 64); }, true, 0},
        {"reject=data@1=7", [&](Client& c) { return c.Data(chunk.data(), 64); }, true, 7},
        {"fail=stop", [](Client& c) { return c.Complete(); }, false, 0},
        {"stop_status=5", [](Client& c) { return c.Complete(); }, true, 5},
        {"fail=abort", [](Client& c) { return c.Abort(); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        BuildWith(c.scenario);
        auto client = Connect();
        ASSERT_TRUE(client->Start(64).result.ok);
        Reply reply = c.request(*client);
        EXPECT_EQ(reply.result.ok, c.ok);
        if (c.ok) {
            if (c.status) {
                EXPECT_EQ(reply.Word(0), *c.status);
            }
        } else {
            // A planted failure has to look like one from a driver: an error code that has a text,
            // and no bytes returned.
            EXPECT_EQ(reply.result.error, kErrorGenFailure);
            EXPECT_EQ(reply.result.bytesReturned, 0u);
            EXPECT_FALSE(emulator->io().ErrorText(reply.result.error).empty());
        }
    }
}

// A struck chunk must leave the session open and the bytes so far in place, so that sending it
// again completes the image. Had it been kept, 192 bytes would stand against the 128 announced and
// the completion would not be Applied.
TEST_P(EmuDeviceTest, AFailedOrRejectedChunkIsNotKept) {
    for (const char* fault : {"fail=data@2", "reject=data@2=3"}) {
        SCOPED_TRACE(fault);
        BuildWith(fault);
        const Bytes image = MakeImage(kNewVersion, 112);  // two chunks of 64
        auto client = Connect();
        ASSERT_TRUE(client->Start(static_cast<std::uint32_t>(image.size())).result.ok);
        EXPECT_TRUE(client->Data(image.data(), 64).result.ok);
        // The reply is not checked because the two faults differ here: one fails the request, the
        // other succeeds with status 3.
        client->Data(image.data() + 64, 64);
        // the caller resends the chunk: the device now holds the whole image once
        EXPECT_EQ(client->Data(image.data() + 64, 64).Word(0), 0u);
        EXPECT_TRUE(client->Complete().result.ok);
        EXPECT_EQ(emulator->LastCompletion(), Completion::Applied);
        // The struck request counts as well: the first chunk, the struck one and its repeat.
        EXPECT_EQ(emulator->RequestCount(RequestKind::Data), 3u);
    }
}

// A completion that fails at the driver must change nothing: no reload, no new version, and the
// session still open. The last check uses the same handle to show that the driver did not go away.
TEST_P(EmuDeviceTest, FailedCompletionLeavesTheDriverAndTheSessionAlone) {
    BuildWith("fail=stop");
    const Bytes image = MakeImage(kNewVersion, 48);
    auto client = Connect();
    ASSERT_TRUE(client->SendImage(image, static_cast<std::uint32_t>(image.size())));
    EXPECT_FALSE(client->Complete().result.ok);
    EXPECT_EQ(emulator->Driver(), DriverState::Loaded);
    EXPECT_TRUE(emulator->UpgradeActive());
    EXPECT_EQ(emulator->FirmwareVersion(), kOldVersion);
    EXPECT_TRUE(client->Info().result.ok);
}

TEST_P(EmuDeviceTest, RefusesRequestsItCannotAnswer) {
    BuildWith("");
    auto client = Connect();
    KernelIo& io = emulator->io();
    const OsHandle h = client->handle();
    struct Case {
        const char* name;
        // Sends a raw request and not a client call, so that codes, handles and sizes can be given
        // which a client would not use.
        std::function<Reply()> send;
        std::uint32_t error;
    };
    const std::vector<Case> cases = {
        {"unknown code", [&] { return Send(io, h, 0x222060, Bytes(), 4); }, kErrorInvalidFunction},
        {"invalid handle", [&] { return Send(io, kInvalidHandle, kStopCode, Bytes(), 4); },
         kErrorInvalidHandle},
        {"never opened", [&] { return Send(io, 0x7777, kStopCode, Bytes(), 4); },
         kErrorInvalidHandle},
        {"start reply area of 4",
         [&] {
             // Both transports send the code size as four little-endian bytes, which the filter
             // expects behind a property header. The input is well formed, so the refusal comes
             // from the reply area: 4 bytes where a start answers with 8.
             Bytes in = GetParam().legacy ? Bytes() : KsHeader(kType0Set, 0, 2);
             PutLe(&in, 64, 4);
             return Send(io, h, GetParam().legacy ? kStartCode : kKsPropertyCode, in, 4);
         },
         kErrorInsufficientBuffer},
        {"info reply area too small",
         [&] {
             // Each area is too small for its layout: 100 of 132 bytes, and 37 of 38, a single
             // byte short.
             return GetParam().legacy
                        ? Send(io, h, kInfoCode, Bytes(132, 0), 100)
                        : Send(io, h, kKsPropertyCode, KsHeader(kDeviceInfoSet, 0, 1), 37);
         },
         kErrorInsufficientBuffer},
        {"the other transport's form",
         [&] {
             // The sizes are right for the other transport, so the control code is the only reason
             // left to refuse.
             return GetParam().legacy
                        ? Send(io, h, kKsPropertyCode, KsHeader(kDeviceInfoSet, 0, 1), 38)
                        : Send(io, h, kInfoCode, Bytes(132, 0), 132);
         },
         kErrorInvalidFunction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = c.send();
        EXPECT_FALSE(reply.result.ok);
        EXPECT_EQ(reply.result.error, c.error);
        EXPECT_EQ(reply.result.bytesReturned, 0u);
        EXPECT_FALSE(io.ErrorText(c.error).empty());
    }
    EXPECT_FALSE(emulator->UpgradeActive()) << "a refused start must not open a session";
    // A request refused for its form is not counted, unlike one struck by a planted fault.
    EXPECT_EQ(emulator->RequestCount(RequestKind::Start), 0u);
}

TEST_P(EmuDeviceTest, AcceptsASecondOpenAndClosedHandlesDie) {
    BuildWith("");
    auto first = Connect();
    auto second = Connect();
    ASSERT_TRUE(first->IsOpen());
    ASSERT_TRUE(second->IsOpen());
    EXPECT_NE(first->handle(), second->handle());
    EXPECT_EQ(emulator->OpenHandleCount(), 2u);
    // Copied before the close so that the old value can still be sent afterwards.
    const OsHandle stale = first->handle();
    first->Close();
    // Closing one handle must not disturb the other, even though both lead to the same device.
    EXPECT_TRUE(second->Info().result.ok);
    Reply reply = Send(emulator->io(), stale, kStopCode, Bytes(), 4);
    EXPECT_EQ(reply.result.error, kErrorInvalidHandle);
    EXPECT_EQ(emulator->OpenHandleCount(), 1u);
}

TEST(EmuFilterTest, TakesTheLegacyAbortAndDiscardsTheSession) {
    VirtualClock clock;
    Scenario scenario;
    std::string error;
    auto emulator = Emulator::Create(scenario, clock, &error);
    ASSERT_NE(emulator, nullptr) << error;
    // The Tavrin's own filter is the last render path, after those of other makers when a scenario
    // adds them.
    Client filter(*emulator, false, RenderFilterPaths(*emulator).back());
    const Bytes image = MakeImage(kNewVersion, 200);
    ASSERT_TRUE(filter.SendImage(image, static_cast<std::uint32_t>(image.size())));

    // Goes to the filter as a bare control code with no property header, unlike its start, stop
    // and data requests.
    Reply abort = Send(emulator->io(), filter.handle(), kAbortCode, Bytes(), 4);
    ASSERT_TRUE(abort.result.ok);
    EXPECT_EQ(abort.out.size(), 4u);
    EXPECT_FALSE(emulator->UpgradeActive());

    // what arrived before the abort is gone: a stop finds no session
    ASSERT_TRUE(filter.Complete().result.ok);
    EXPECT_EQ(emulator->LastCompletion(), Completion::NotStarted);
    EXPECT_EQ(emulator->FirmwareVersion(), kOldVersion);
}

TEST(EmuFilterTest, AcceptsBothUpgradeSetsAndRefusesWrongFlagsAndSets) {
    VirtualClock clock;
    std::string error;
    auto emulator = Emulator::Create(Scenario(), clock, &error);
    ASSERT_NE(emulator, nullptr) << error;
    Client filter(*emulator, false, RenderFilterPaths(*emulator).back());
    KernelIo& io = emulator->io();

    // The image is 26 bytes, sent as 3 and 23. The set is passed to every request because this
    // upload is meant to run wholly on the second upgrade set.
    const Bytes image = MakeImage(kNewVersion, 10);
    ASSERT_TRUE(filter.Start(static_cast<std::uint32_t>(image.size()), kType1Set).result.ok);
    // a 3-byte chunk, padded to the 32 bytes a request never goes below
    ASSERT_EQ(filter.Data(image.data(), 3, kType1Set).Word(0), 0u);
    ASSERT_EQ(filter.Data(image.data() + 3, image.size() - 3, kType1Set).Word(0), 0u);
    ASSERT_TRUE(filter.Complete(kType1Set).result.ok);
    EXPECT_EQ(emulator->FirmwareVersion(), kNewVersion);

    const Guid unknownSet = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The completed upgrade took the driver away for its reload. The clock has to move on before
    // the filter can be opened again.
    clock.Advance(3000);
    Client again(*emulator, false, RenderFilterPaths(*emulator).back());
    struct Case {
        const char* name;
        Bytes in;
        std::uint32_t outSize;
        std::uint32_t error;
    };
    Bytes lyingLength = KsHeader(kType0Set, 2, 2);
    // Claims 100 data bytes. The property header takes 24 bytes and this length 4, so the request
    // of 32 bytes has room for just 4.
    PutLe(&lyingLength, 100, 4);
    lyingLength.resize(32, 0);
    // Most rows spoil a single part of a request: the set, the id, the direction flag (1 is GET, 2
    // is SET) or a length. In the upgrade sets, id 0 is start, 1 is stop and 2 is data. Twenty
    // bytes cannot hold the 24-byte property header.
    const std::vector<Case> cases = {
        {"info with SET", KsHeader(kDeviceInfoSet, 0, 2), 38, kErrorInvalidFunction},
        {"info id 1", KsHeader(kDeviceInfoSet, 1, 1), 38, kErrorInvalidFunction},
        {"stop with GET", KsHeader(kType0Set, 1, 1), 4, kErrorInvalidFunction},
        {"upgrade id 3", KsHeader(kType0Set, 3, 2), 4, kErrorInvalidFunction},
        {"unknown set", KsHeader(unknownSet, 0, 1), 38, kErrorInvalidFunction},
        {"short header", Bytes(20, 0), 38, kErrorInsufficientBuffer},
        {"data length beyond the request", lyingLength, 4, 87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = Send(io, again.handle(), kKsPropertyCode, c.in, c.outSize);
        EXPECT_FALSE(reply.result.ok);
        EXPECT_EQ(reply.result.error, c.error);
    }
}

TEST(EmuFilterTest, OtherMakersFiltersTurnTheQueryDown) {
    VirtualClock clock;
    Scenario scenario;
    scenario.otherFilters = 2;
    std::string error;
    auto emulator = Emulator::Create(scenario, clock, &error);
    ASSERT_NE(emulator, nullptr) << error;
    std::vector<std::string> paths = RenderFilterPaths(*emulator);
    ASSERT_EQ(paths.size(), 3u);

    // The two foreign filters turn the query down in different ways: the first fails the request,
    // the second lets it succeed with status 1. A caller that looked only at the result would take
    // the second for the Tavrin.
    Client rejecting(*emulator, false, paths[0]);
    Client answering(*emulator, false, paths[1]);
    Client tavrin(*emulator, false, paths[2]);
    Reply first = rejecting.Info();
    EXPECT_FALSE(first.result.ok);
    EXPECT_EQ(first.result.error, kErrorInvalidFunction);
    Reply second = answering.Info();
    ASSERT_TRUE(second.result.ok);
    EXPECT_EQ(second.Word(0), 1u);
    EXPECT_EQ(tavrin.Info().Word(0), 0u);
    // neither takes the Tavrin's abort
    EXPECT_FALSE(answering.Abort().result.ok);
    // Three queries were sent, but only the one to the Tavrin's own filter is counted.
    EXPECT_EQ(emulator->RequestCount(RequestKind::Info), 1u);
}

TEST(EmuFilterTest, InfoStatusMakesTheFilterAnswerTheQueryWithIt) {
    VirtualClock clock;
    Scenario scenario;
    // Makes the right filter give the same status as the foreign one that answers, so a caller
    // must pass it over although the request succeeds.
    scenario.infoStatus = 1;
    std::string error;
    auto emulator = Emulator::Create(scenario, clock, &error);
    ASSERT_NE(emulator, nullptr) << error;
    Client filter(*emulator, false, RenderFilterPaths(*emulator).back());
    Reply info = filter.Info();
    ASSERT_TRUE(info.result.ok);
    EXPECT_EQ(info.Word(0), 1u);
}

// The filter's SET requests may report fewer bytes than they wrote, or
// write nothing; the device takes each request all the same. Its GET and
// every legacy request keep their full replies.
TEST(EmuFilterTest, SetRequestsReportAndWriteAsTheScenarioSays) {
    // The count the caller is told and whether the reply area was filled are separate: a reply may
    // be written in full and still report 0 bytes.
    struct Expect {
        std::uint32_t returned;
        bool written;
    };
    struct Case {
        const char* scenario;
        Expect start, data, stop;
    };
    // set_returned lowers the count but does not raise it: with 5, a start reports 5 of its 8
    // bytes and a data request keeps its 4. Where both settings meet, set_unwritten wins, so the
    // data request in the last row reports 0 and not 2.
    const Case cases[] = {
        {"", {8, true}, {4, true}, {4, true}},
        {"set_returned=0", {0, true}, {0, true}, {0, true}},
        {"set_returned=5", {5, true}, {4, true}, {4, true}},
        {"set_unwritten=start,stop", {0, false}, {4, true}, {0, false}},
        {"set_returned=2;set_unwritten=data", {2, true}, {0, false}, {2, true}},
    };
    const Bytes image = MakeImage(kNewVersion, 20);
    const auto codeSize = static_cast<std::uint32_t>(image.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        VirtualClock clock;
        Scenario scenario;
        std::string error;
        // Both transports are on so that the legacy replies can be checked at the end. The chunk
        // size and the stop status are set so that the start and stop replies carry words other
        // than zero.
        ASSERT_TRUE(ParseScenario(
            std::string("transport=both;chunk=512;stop_status=5;") + c.scenario, &scenario, &error))
            << error;
        auto emulator = Emulator::Create(scenario, clock, &error);
        ASSERT_NE(emulator, nullptr) << error;
        KernelIo& io = emulator->io();
        const OsHandle filter = io.Open(RenderFilterPaths(*emulator).back());
        ASSERT_NE(filter, kInvalidHandle);

        // `in` on the filter with a reply area of 0xCC bytes; checks the count
        // and that the area holds `words` in full or is left as it was.
        auto check = [&](const Bytes& in, const Expect& expect, const Bytes& words) {
            // The fill differs from every byte the replies should hold, so an area left alone
            // cannot be mistaken for one written with zeros.
            Bytes area(words.size(), 0xCC);
            const IoResult result = io.Control(filter, kKsPropertyCode, in.data(),
                                               static_cast<std::uint32_t>(in.size()), area.data(),
                                               static_cast<std::uint32_t>(area.size()));
            // Inside a lambda this leaves only the lambda: the test goes on with the next request
            // after a failure here.
            ASSERT_TRUE(result.ok);
            EXPECT_EQ(result.bytesReturned, expect.returned);
            EXPECT_EQ(area, expect.written ? words : Bytes(words.size(), 0xCC));
            // the trace holds what the caller was told it got
            EXPECT_NE(emulator->TraceLines().back().find(
                          "\"returned\":" + std::to_string(expect.returned) + ","),
                      std::string::npos)
                << emulator->TraceLines().back();
        };
        Bytes start = KsHeader(kType0Set, 0, 2);
        PutLe(&start, codeSize, 4);
        // Status 0, then the chunk size 512 as 00 02 00 00. The session must open below even when
        // the caller was told nothing.
        check(start, c.start, Bytes{0, 0, 0, 0, 0, 2, 0, 0});
        EXPECT_TRUE(emulator->UpgradeActive());
        // The header is followed by the length and then the bytes. The whole image of 36 bytes
        // goes in one request.
        Bytes data = KsHeader(kType0Set, 2, 2);
        PutLe(&data, image.size(), 4);
        data.insert(data.end(), image.begin(), image.end());
        check(data, c.data, Bytes{0, 0, 0, 0});
        EXPECT_EQ(emulator->BytesReceived(), image.size());
        // The stop status of 5 is only reported: the image is still applied.
        check(KsHeader(kType0Set, 1, 2), c.stop, Bytes{5, 0, 0, 0});
        EXPECT_EQ(emulator->LastCompletion(), Completion::Applied);
        // This handle was opened directly, with no client to close it.
        io.Close(filter);

        clock.Advance(3000);  // the driver is back
        Client av(*emulator, false, RenderFilterPaths(*emulator).back());
        // The same scenario is still in force, so full counts here show that it touches neither
        // the filter's GET nor the legacy requests.
        EXPECT_EQ(av.Info().result.bytesReturned, 38u);
        Client legacy(*emulator, true, kLegacyPath);
        EXPECT_EQ(legacy.Start(codeSize).result.bytesReturned, 8u);
        EXPECT_EQ(legacy.Data(image.data(), image.size()).result.bytesReturned, 4u);
        EXPECT_EQ(legacy.Complete().result.bytesReturned, 4u);
    }
}

TEST(EmuLegacyTest, InfoRecordMayBeBothInputAndReplyArea) {
    VirtualClock clock;
    Scenario scenario;
    scenario.transport = EmuTransport::Legacy;
    std::string error;
    auto emulator = Emulator::Create(scenario, clock, &error);
    ASSERT_NE(emulator, nullptr) << error;
    KernelIo& io = emulator->io();
    OsHandle h = io.Open(kLegacyPath);
    ASSERT_NE(h, kInvalidHandle);
    // Only the words at 0 and 8 are set, to 132 and 116. Product and firmware start as zero, so
    // the values read below can only come from the reply written over the input.
    std::uint8_t record[132] = {132, 0, 0, 0, 0, 0, 0, 0, 116};
    IoResult result = io.Control(h, kInfoCode, record, 132, record, 132);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.bytesReturned, 132u);
    EXPECT_EQ(ImageReadLe32(record + 28), 0x7A02u);
    EXPECT_EQ(ImageReadLe32(record + 36), 0x01001B58u);
    io.Close(h);
}

// Opening, asking, closing and walking the device list overlap in two threads on one emulator. The
// totals would show a lost count or a leaked handle.
TEST(EmuConcurrencyTest, TwoThreadsMayUseTheDriversAtOnce) {
    VirtualClock clock;
    std::string error;
    auto emulator = Emulator::Create(Scenario(), clock, &error);
    ASSERT_NE(emulator, nullptr) << error;
    const std::string path = RenderFilterPaths(*emulator).back();
    auto worker = [&] {
        for (int i = 0; i < 200; ++i) {
            // Lives for one pass of the loop, so its handle is closed again each time. That is why
            // none may be open at the end, after 2 * 200 queries.
            Client filter(*emulator, false, path);
            EXPECT_TRUE(filter.Info().result.ok);
            auto walk = emulator->devices().OpenDeviceWalk(kRenderCategory);
            std::uint32_t devInst = 0;
            std::uint32_t status = 0;
            std::uint32_t problem = 0;
            // The walk ends when the index passes the last device. A device that was listed must
            // also give its status while the other thread is at work.
            for (std::uint32_t n = 0; walk->EnumDevice(n, &devInst); ++n)
                EXPECT_TRUE(walk->GetStatus(devInst, &status, &problem));
        }
    };
    std::thread a(worker);
    std::thread b(worker);
    a.join();
    b.join();
    EXPECT_EQ(emulator->RequestCount(RequestKind::Info), 400u);
    EXPECT_EQ(emulator->OpenHandleCount(), 0u);
}

}  // namespace
}  // namespace tavrin
