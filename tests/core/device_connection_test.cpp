// Opening over either transport, the AVStream discovery, counting, closing,
// and the error text of a refused request, as its caller shows it.
#include <string>
#include <vector>

#include "core/device_fixture.h"

namespace tavrin {
namespace {

using Messages = std::vector<std::string>;

// Expected log lines, trailing newline included. The tests compare whole message vectors, so a
// line that is added, dropped or moved fails them.
const char kInitLine[] = "CDuvantDevice::InitForAVStream\n";
const char kKsHandleLine[] = "Has KSProperty Handle\n";
const char kValidLine[] = "Has Valid AVStream Handle\n";
// Ends the log of a discovery that runs off the end of the filter list as well as one whose
// enumeration fails, so this line alone doesn't tell the two apart.
const char kEnumLine[] = "GetDeviceInterfaceDetail: SetupDiEnumDeviceInterfaces: \n";

using DeviceConnectionTest = DeviceTest;

TEST_F(DeviceConnectionTest, StartsClosedAndClosingTwiceIsHarmless) {
    EXPECT_EQ(device.Handle(), kInvalidHandle);
    EXPECT_EQ(device.GetTransport(), Transport::Legacy);
    device.Close();
    device.Close();  // the script holds no close: none may happen

    // Same check on an object that was open: one close is scripted for two Close calls, so the
    // first must reset the handle for the second to find nothing to do.
    OpenLegacy(true);
    io.ExpectClose(kLegacyHandle);
    device.Close();
    device.Close();
    EXPECT_EQ(device.Handle(), kInvalidHandle);
    EXPECT_EQ(device.GetTransport(), Transport::Legacy);
}

TEST_F(DeviceConnectionTest, LegacyDeviceWinsAndDiscoveryNeverRuns) {
    io.ExpectOpen("\\\\.\\oxusb", kLegacyHandle);
    db.interfaces = {{InterfaceStep::Ok, kFilterPath}};  // a filter that is never looked at

    EXPECT_EQ(device.Open(), 0);
    EXPECT_EQ(device.Handle(), kLegacyHandle);
    EXPECT_EQ(device.GetTransport(), Transport::Legacy);
    // The class asked for is recorded when an enumeration starts, so an empty list proves that
    // none did.
    EXPECT_TRUE(db.interfaceClasses.empty());
    EXPECT_EQ(LogMessages(), Messages{});  // Open logs nothing of its own
}

TEST_F(DeviceConnectionTest, DiscoveryKeepsFirstOfTwoFiltersAndOpensNoOther) {
    io.ExpectOpen("\\\\.\\oxusb", kInvalidHandle);
    db.interfaces = {{InterfaceStep::Ok, kFilterPath}, {InterfaceStep::Ok, kFilterPath}};
    // Only one filter open is scripted although two are listed; status 0 in the reply is what gets
    // the first one accepted.
    ExpectFilter(kFilterPath, kFilterHandle, AvInfoReply(0, 0x7A01, 0x01000000));

    // Open returns 1 for an accepted filter, but 0 both for the legacy device and for nothing
    // found, so a caller has to look at Handle() to tell those two apart.
    EXPECT_EQ(device.Open(), 1);
    EXPECT_EQ(device.Handle(), kFilterHandle);
    EXPECT_EQ(device.GetTransport(), Transport::AVStream);
    ASSERT_EQ(db.interfaceClasses.size(), 1u);
    EXPECT_TRUE(SameGuid(db.interfaceClasses[0], wire::kKsCategoryRender));
    EXPECT_EQ(db.interfaceIndices, std::vector<std::uint32_t>{0});
    EXPECT_EQ(db.liveInterfaceSets, 0);  // the set is destroyed
    EXPECT_EQ(LogMessages(), (Messages{kInitLine, kKsHandleLine, kValidLine}));
}

TEST_F(DeviceConnectionTest, ForeignFiltersArePassedOverWithoutABox) {
    io.ExpectOpen("\\\\.\\oxusb", kInvalidHandle);
    db.interfaces = {{InterfaceStep::Ok, kOtherFilterPath},
                     {InterfaceStep::Ok, kOtherFilterPath},
                     {InterfaceStep::Ok, kFilterPath},
                     {InterfaceStep::Ok, kOtherFilterPath}};
    // Rejects the filter query; answers it with status 1; cannot be opened; answers
    // "success" without writing a status word.
    io.ExpectOpen(kOtherFilterPath, kOtherFilterHandle);
    ExpectFilterQuery(kOtherFilterHandle, {}).Fail(kErrorInvalidFunction);
    // A filter that was opened and turned down has its handle closed; only an accepted one stays
    // open.
    io.ExpectClose(kOtherFilterHandle);
    ExpectFilter(kOtherFilterPath, kOtherFilterHandle, AvInfoReply(1, 0x7A01, 0x01000000));
    io.ExpectClose(kOtherFilterHandle);
    io.ExpectOpen(kFilterPath, kInvalidHandle);
    // Another handle value for the same path, so that the query and the close of this last filter
    // can't be confused with those of the first two.
    io.ExpectOpen(kOtherFilterPath, kOtherFilterHandle + 1);
    ExpectFilterQuery(kOtherFilterHandle + 1, Bytes{0, 0}).Answer(Bytes{0, 0}, 2);
    io.ExpectClose(kOtherFilterHandle + 1);

    EXPECT_EQ(device.Open(), 0);
    EXPECT_EQ(device.Handle(), kInvalidHandle);
    EXPECT_EQ(device.GetTransport(), Transport::Legacy);
    EXPECT_EQ(io.ErrorTextQuestions(), 0u);  // nothing for a caller to show
    EXPECT_EQ(db.liveInterfaceSets, 0);
    // Four filters but three handle lines: the third can't be opened and so logs none. The closing
    // line comes from reaching the end of the list.
    EXPECT_EQ(LogMessages(),
              (Messages{kInitLine, kKsHandleLine, kKsHandleLine, kKsHandleLine, kEnumLine}));
}

// One point at which the discovery breaks off, with the single line it logs after the init line.
struct DiscoveryFailure {
    const char* name;
    // False makes the device set itself unavailable, so the step given beside it is not reached.
    bool setAvailable;
    InterfaceStep step;
    const char* logLine;
};

class DeviceDiscoveryFailureTest : public DeviceTest,
                                   public ::testing::WithParamInterface<DiscoveryFailure> {};

TEST_P(DeviceDiscoveryFailureTest, LogsTheStepAndFindsNothing) {
    const DiscoveryFailure& c = GetParam();
    db.interfacesAvailable = c.setAvailable;
    db.interfaces = {{c.step, kFilterPath}};

    // Called directly rather than through Open, so no legacy attempt has to be scripted. No filter
    // open is scripted either: every case must stop before that.
    EXPECT_FALSE(device.InitForAVStream());
    EXPECT_EQ(device.Handle(), kInvalidHandle);
    // Holds also for the cases that fail after the set was obtained: each way out has to destroy
    // it.
    EXPECT_EQ(db.liveInterfaceSets, 0);
    EXPECT_EQ(io.ErrorTextQuestions(), 0u);
    EXPECT_EQ(LogMessages(), (Messages{kInitLine, c.logLine}));
}

// The lambda turns the name field into the test's suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Device, DeviceDiscoveryFailureTest,
    ::testing::Values(DiscoveryFailure{"NoSet", false, InterfaceStep::Ok,
                                       "GetDeviceInterfaceDetail: SetupDiGetClassDevs: \n"},
                      DiscoveryFailure{"Enum", true, InterfaceStep::EnumFailed, kEnumLine},
                      DiscoveryFailure{
                          "Size", true, InterfaceStep::SizeFailed,
                          "GetDeviceInterfaceDetail: SetupDiGetDeviceInterfaceDetail: \n"},
                      DiscoveryFailure{"Alloc", true, InterfaceStep::AllocFailed,
                                       "GetDeviceInterfaceDetail: LocalAlloc: \n"},
                      DiscoveryFailure{"Detail", true, InterfaceStep::DetailFailed, kEnumLine}),
    [](const ::testing::TestParamInfo<DiscoveryFailure>& info) { return info.param.name; });

TEST_F(DeviceConnectionTest, LegacyCountUsesASecondHandleAndNeverSaysTwo) {
    OpenLegacy();
    io.ExpectOpen("\\\\.\\oxusb", kLegacyHandle + 1);
    io.ExpectClose(kLegacyHandle + 1);

    // Preset to a value no count here yields, so the check below proves that the call wrote it.
    std::uint32_t count = 7;
    EXPECT_EQ(device.GetDeviceCount(&count), 0);
    EXPECT_EQ(count, 1u);
    // The probing handle is closed again and the object's own one stays in place, which is why the
    // count is 1 even with both open.
    EXPECT_EQ(device.Handle(), kLegacyHandle);
    EXPECT_EQ(LogMessages(), Messages{"CDuvantDevice::GetDeviceCount\n"});
}

TEST_F(DeviceConnectionTest, CountWithNothingThereIsZero) {
    io.ExpectOpen("\\\\.\\oxusb", kInvalidHandle);
    std::uint32_t count = 7;
    // The call fails, yet the count is still written: 7 becomes 0.
    EXPECT_EQ(device.GetDeviceCount(&count), -1);
    EXPECT_EQ(count, 0u);
}

// Counting on a filter reruns the discovery; the filter it accepts replaces
// the object's handle, and the handle it replaces is closed, not leaked:
// while the filter list is still open, as the kept recordings have it.
TEST_F(DeviceConnectionTest, AvStreamCountClosesTheHandleItReplaces) {
    OpenAvStream();
    db.interfaces = {{InterfaceStep::Ok, kFilterPath}, {InterfaceStep::Ok, kFilterPath}};
    // The new filter gets its own handle value, so the closed handle and the kept one can be told
    // apart.
    ExpectFilter(kFilterPath, kFilterHandle + 1, AvInfoReply(0, 0x7A01, 0x01000000));
    io.ExpectClose(kFilterHandle);
    // Stays -1 if no close happens. The hook reads the number of live sets during the close, and 1
    // means that the filter list was still open then.
    int listsOpenAtClose = -1;
    io.onClose = [&](OsHandle) { listsOpenAtClose = db.liveInterfaceSets; };

    std::uint32_t count = 0;
    EXPECT_EQ(device.GetDeviceCount(&count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(device.Handle(), kFilterHandle + 1);
    EXPECT_EQ(io.OpenHandles(), std::set<OsHandle>{kFilterHandle + 1});
    EXPECT_EQ(listsOpenAtClose, 1);
    // The hook holds a reference to a local variable, so it must be gone before the test body
    // returns and a later close could call it.
    io.onClose = nullptr;
    EXPECT_EQ(LogMessages(),
              (Messages{"CDuvantDevice::GetDeviceCount\n", kInitLine, kKsHandleLine, kValidLine}));
}

TEST_F(DeviceConnectionTest, OpeningAnOpenObjectClosesTheEarlierHandle) {
    OpenLegacy();
    io.ExpectOpen("\\\\.\\oxusb", kLegacyHandle + 1);
    io.ExpectClose(kLegacyHandle);
    EXPECT_EQ(device.Open(), 0);
    EXPECT_EQ(device.Handle(), kLegacyHandle + 1);
    EXPECT_EQ(io.OpenHandles(), std::set<OsHandle>{kLegacyHandle + 1});
}

TEST_F(DeviceConnectionTest, TransportOutlivesCloseAndAFruitlessOpen) {
    OpenAvStream();
    io.ExpectClose(kFilterHandle);
    device.Close();

    io.ExpectOpen("\\\\.\\oxusb", kInvalidHandle);
    db.interfaces.clear();
    // The same 0 that a successful legacy open returns; only the invalid handle shows that nothing
    // was opened.
    EXPECT_EQ(device.Open(), 0);
    EXPECT_EQ(device.Handle(), kInvalidHandle);
    // The transport records the last successful opening, so it is no sign that a handle is open.
    EXPECT_EQ(device.GetTransport(), Transport::AVStream);
}

struct BoxCase {
    bool silent;
    const char* platformText;
    bool boxShown;
};

class DeviceRequestTest : public DeviceTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(DeviceRequestTest, FailureShowsThePlatformTextUnlessSilent) {
    const BoxCase& c = GetParam();
    OpenLegacy(c.silent);
    io.SetErrorText(kErrorGenFailure, c.platformText);
    // The text is scripted for the silent case too, so a missing box there comes from the silent
    // flag and not from a missing text.
    io.ExpectControl(kLegacyHandle, 0x222054, {}, 4).Fail(kErrorGenFailure);

    // the legacy stop: one bare request
    const CommandResult result = device.CompleteFWUpgrading(0);
    EXPECT_EQ(Shown(result), -1);
    EXPECT_TRUE(result.refused);

    // Asserted rather than expected, because notices[0] is read next and must exist.
    ASSERT_EQ(notices.size(), c.boxShown ? 1u : 0u);
    if (c.boxShown) {
        EXPECT_EQ(notices[0].text, c.platformText);
        EXPECT_EQ(notices[0].caption, "Error");
    }
    // A silent run asks the platform for no text it will not show: a
    // recording holds no such question.
    EXPECT_EQ(io.ErrorTextQuestions(), c.boxShown ? 1u : 0u);
    EXPECT_EQ(LogMessages(), Messages{});  // the request path logs nothing
}

// The second row separates an empty text from a suppressed box: the question is still asked and
// one notice still appears.
INSTANTIATE_TEST_SUITE_P(
    Device, DeviceRequestTest,
    ::testing::Values(
        BoxCase{false, "A device attached to the system is not functioning.\r\n", true},
        BoxCase{false, "", true},  // no text for the code: an empty box
        BoxCase{true, "A device attached to the system is not functioning.\r\n", false}));

TEST_F(DeviceConnectionTest, SuccessfulRequestPassesEverythingThrough) {
    OpenLegacy();
    // The legacy data request: the chunk is the whole input, the status the reply.
    io.ExpectControl(kLegacyHandle, 0x222058, Bytes{1, 2, 3}, 4).Answer(Bytes{9, 8, 7, 6});
    const std::uint8_t chunk[] = {1, 2, 3};
    const CommandResult result = device.WriteFWData(sizeof chunk, 0, chunk);
    // The reply is read as a little-endian word: bytes 9, 8, 7, 6 give 0x06070809.
    EXPECT_EQ(Shown(result), 0x06070809);
    EXPECT_FALSE(result.refused);
    // the reply area goes out as the caller preset it
    EXPECT_EQ(io.Controls()[0].outputOnEntry, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(notices.empty());
}

TEST_F(DeviceConnectionTest, RequestOnClosedObjectFailsLikeAnyOther) {
    io.SetErrorText(kErrorInvalidHandle, "The handle is invalid.\r\n");
    // The request isn't held back for lack of an open device: it goes out with the invalid handle,
    // and the platform's refusal produces the result and the box.
    io.ExpectControl(kInvalidHandle, 0x22205C, {}, 4).Fail(kErrorInvalidHandle);
    EXPECT_EQ(Shown(device.AbortFWUpgrading()), -1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "The handle is invalid.\r\n");
}

}  // namespace
}  // namespace tavrin
