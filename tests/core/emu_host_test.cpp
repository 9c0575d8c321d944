// The emulated host around the Tavrin: render-filter discovery, the driver's
// reload after a stop as the device walk and the opens see it, and the
// process list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tests/core/emu_requests.h"

namespace tavrin {
namespace {

using namespace emu_test;

// Tests build an emulator from scenario text with Build, which replaces the one before it, and
// then question it as a host program would: interface paths, device nodes, opens and process
// names. Walk copies the device enumeration into plain records, and the helpers after it pick one
// record and reduce its status bits to a yes or no. The reload tests finish an upgrade first and
// then move the fixture's virtual clock, checking that driver state, path list, opens and node
// status agree at that moment. Paths and clients are taken after Build, because they belong to
// that emulator.
constexpr std::uint32_t kDriverLoaded = 0x2;
// Tests mask a status with both bits (0x402) before comparing, so other status bits do not matter.
// A working node gives 0x2, a node with a problem 0x400, and a driver that is away gives 0.
constexpr std::uint32_t kHasProblem = 0x400;

// Both numbers are padded to four upper-case hex digits. The part before the tail takes 21
// characters, which leaves 42 for the tail before snprintf cuts it. An empty tail gives a string
// that the longer IDs of the same product start with, so it also works as a search text.
std::string TavrinHardwareId(std::uint16_t product, const char* tail) {
    char id[64];
    std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X%s",
                  static_cast<unsigned>(TAVRIN_VENDOR_ID), static_cast<unsigned>(product), tail);
    return id;
}

// One device of the walk as the probe reads it.
struct WalkedNode {
    std::uint32_t devInst = 0;
    std::vector<std::string> ids;  // empty when the list does not fit 256 bytes
    bool statusRead = false;
    // Status and problem mean something only when statusRead is true.
    std::uint32_t status = 0;
    std::uint32_t problem = 0;
};

// Asks for index 0, 1, 2 and so on until EnumDevice returns false. The records are copies, so a
// result is a snapshot: after moving the clock, walk again to see the new state.
std::vector<WalkedNode> Walk(Emulator& emulator) {
    const Guid media = {
        0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
    std::vector<WalkedNode> nodes;
    auto walk = emulator.devices().OpenDeviceWalk(media);
    WalkedNode node;
    for (std::uint32_t i = 0; walk->EnumDevice(i, &node.devInst); ++i) {
        // The zero fill matters: a list that does not fit leaves the buffer as it was, and the
        // loop below then finds an empty first string and yields no IDs.
        char buffer[256] = {};
        walk->ReadHardwareIds(node.devInst, buffer, sizeof buffer);
        node.ids.clear();
        // The list is a run of zero-terminated strings closed by an empty one. With "A", "BC" and
        // the closing zero, the pointer goes from offset 0 to 2 to 5 and stops there.
        for (const char* id = buffer; *id != '\0'; id += std::strlen(id) + 1)
            node.ids.push_back(id);
        node.statusRead = walk->GetStatus(node.devInst, &node.status, &node.problem);
        nodes.push_back(node);
    }
    return nodes;
}

// The node whose first hardware ID is `id`; fails the test when there is none.
WalkedNode NodeWithId(Emulator& emulator, const std::string& id) {
    // Returns a copy, since the walked vector dies with the loop.
    for (const WalkedNode& node : Walk(emulator))
        if (!node.ids.empty() && node.ids[0] == id) return node;
    ADD_FAILURE() << "no device with hardware ID " << id;
    // The empty record has statusRead false, so AudioDriverLoaded also answers no after this
    // failure.
    return WalkedNode();
}

class EmuHostTest : public EmuTest {
  protected:
    // Takes the product from the running scenario, so the lookup still works in tests that set
    // product=.
    WalkedNode AudioInterface() {
        return NodeWithId(*emulator,
                          TavrinHardwareId(emulator->scenario().product, "&REV_0100&MI_00"));
    }
    // False covers three cases: status not readable, driver not loaded, or a problem reported.
    // Tests that must tell them apart read the node themselves.
    bool AudioDriverLoaded() {
        WalkedNode node = AudioInterface();
        return node.statusRead && (node.status & kDriverLoaded) != 0 &&
               (node.status & kHasProblem) == 0;
    }
    // Sends a 316-byte image in 64-byte chunks, four full ones and one of 60, then the completing
    // request that takes the driver away. The reload time runs from that request, so clock steps
    // are counted from the return of this helper.
    void Upgrade(Client& client) {
        const Bytes image = MakeImage(0x01031B59, 300);
        ASSERT_TRUE(client.SendImage(image, static_cast<std::uint32_t>(image.size())));
        ASSERT_TRUE(client.Complete().result.ok);
    }
};

TEST_F(EmuHostTest, DiscoveryListsOtherMakersFiltersBeforeTheTavrins) {
    struct Case {
        const char* scenario;
        std::vector<std::uint32_t> queryWords;  // first reply word per filter, ~0u: rejected
        bool legacyDevice;
    };
    // Differs from the first words 0 and 1 that the accepting filters answer with.
    const std::uint32_t rejected = ~0u;
    // The second row expects five paths: three of other makers, where the middle one accepts the
    // query but answers 1, then the Tavrin's two answering 0. With transport=legacy the list holds
    // other makers' filters alone, and the Tavrin is reached by its legacy path.
    const std::vector<Case> cases = {
        {"", {0}, false},
        {"other_filters=3;filters=2", {rejected, 1, rejected, 0, 0}, false},
        {"transport=both;other_filters=1", {rejected, 0}, true},
        {"transport=legacy;other_filters=2", {rejected, 1}, true},
        {"transport=none;other_filters=1", {rejected}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Build(c.scenario);
        std::vector<std::string> paths = RenderFilterPaths(*emulator);
        // Must stop the test on a mismatch, because the loop indexes queryWords by path.
        ASSERT_EQ(paths.size(), c.queryWords.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            Client filter(*emulator, false, paths[i]);
            ASSERT_TRUE(filter.IsOpen()) << paths[i];
            Reply query = filter.Info();
            // Word reads four bytes of the reply without a length check, so it is used only when
            // the request succeeded.
            EXPECT_EQ(query.result.ok ? query.Word(0) : rejected, c.queryWords[i]) << paths[i];
        }
        EXPECT_EQ(Client(*emulator, true, kLegacyPath).IsOpen(), c.legacyDevice);
    }
}

TEST_F(EmuHostTest, InterfacesOfAnotherClassAreNone) {
    Build("other_filters=2");
    // Differs from kRenderCategory in the last digit of the first field alone, so a comparison
    // that skips part of the GUID would list the three render filters here.
    const Guid capture = {
        0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
    std::string path;
    EXPECT_EQ(emulator->devices().OpenInterfaces(capture)->GetDevicePath(0, &path),
              InterfaceStep::EnumFailed);
}

TEST_F(EmuHostTest, WalkHoldsTheTavrinsInterfacesItsParentAndUnrelatedDevices) {
    Build("product=7A01");
    std::vector<WalkedNode> nodes = Walk(*emulator);
    // Compares the complete list, so order and number of IDs count as well.
    auto has = [&nodes](const std::vector<std::string>& ids) {
        return std::any_of(nodes.begin(), nodes.end(),
                           [&ids](const WalkedNode& node) { return node.ids == ids; });
    };
    EXPECT_TRUE(
        has({TavrinHardwareId(0x7A01, "&REV_0100&MI_00"), TavrinHardwareId(0x7A01, "&MI_00")}));
    EXPECT_TRUE(
        has({TavrinHardwareId(0x7A01, "&REV_0100&MI_01"), TavrinHardwareId(0x7A01, "&MI_01")}));
    EXPECT_TRUE(has({TavrinHardwareId(0x7A01, "&REV_0100"), TavrinHardwareId(0x7A01, "")}));
    // exactly one node carries the Tavrin's first interface
    const std::string text = TavrinHardwareId(0x7A01, "");
    // Three nodes carry this product, but one of them has MI_00. Both IDs of that node match, and
    // any_of inside count_if still counts the node once.
    EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(),
                            [&text](const WalkedNode& node) {
                                return std::any_of(node.ids.begin(), node.ids.end(),
                                                   [&text](const std::string& id) {
                                                       return id.find(text) != std::string::npos &&
                                                              id.find("MI_00") != std::string::npos;
                                                   });
                            }),
              1);
    // some unrelated device has a list longer than the probe's 256 bytes
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(),
                            [](const WalkedNode& node) { return node.ids.empty(); }));
    // Unrelated devices are included: before an upgrade, no node may look unloaded or faulty.
    for (const WalkedNode& node : nodes) {
        EXPECT_TRUE(node.statusRead);
        EXPECT_EQ(node.status & (kDriverLoaded | kHasProblem), kDriverLoaded);
    }

    Build("transport=none");
    for (const WalkedNode& node : Walk(*emulator))
        for (const std::string& id : node.ids)
            EXPECT_EQ(id.find(TavrinHardwareId(0x7A02, "")), std::string::npos) << id;
}

TEST_F(EmuHostTest, AListThatDoesNotFitLeavesTheBufferAlone) {
    Build("");
    auto walk = emulator->devices().OpenDeviceWalk(kRenderCategory);
    std::uint32_t devInst = 0;
    bool sawLongList = false;
    for (std::uint32_t i = 0; walk->EnumDevice(i, &devInst); ++i) {
        char small[256];
        // A fill that is not zero tells an untouched buffer from one that was cleared or partly
        // written.
        std::memset(small, 'Z', sizeof small);
        walk->ReadHardwareIds(devInst, small, sizeof small);
        if (small[0] != 'Z') continue;
        sawLongList = true;
        EXPECT_TRUE(std::all_of(small, small + sizeof small, [](char c) { return c == 'Z'; }));
        // Reading the same device again with more room shows that the list exists and was merely
        // too long.
        char large[1024] = {};
        walk->ReadHardwareIds(devInst, large, sizeof large);
        EXPECT_NE(large[0], '\0');
    }
    // Without this the loop would pass even if no device had a long list.
    EXPECT_TRUE(sawLongList);
}

struct ReloadCase {
    const char* name;
    const char* scenario;
    bool legacy;
};

// GoogleTest finds this overload by its name and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const ReloadCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the parameter to the host fixture, so the TEST_P bodies keep its helpers and run once per
// transport row.
class EmuReloadTest : public EmuHostTest, public ::testing::WithParamInterface<ReloadCase> {};

INSTANTIATE_TEST_SUITE_P(EmuTransports, EmuReloadTest,
                         ::testing::Values(ReloadCase{"legacy", "transport=legacy", true},
                                           ReloadCase{"avstream", "transport=avstream", false},
                                           ReloadCase{"both_filter", "transport=both", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(EmuReloadTest, DriverGoesAwayAtTheCompletionAndComesBackAfterReload) {
    Build(std::string(GetParam().scenario) + ";reload=3");
    auto client = Connect(GetParam().legacy);
    // Taken before the upgrade: once the driver is away its filter is missing from the list, and
    // TavrinFilter could no longer find it.
    const std::string path = GetParam().legacy ? std::string(kLegacyPath) : TavrinFilter();
    ASSERT_TRUE(client->IsOpen());
    EXPECT_TRUE(AudioDriverLoaded());
    clock.Advance(60000);  // time before the stop does not count
    Upgrade(*client);

    // Run twice, right after the completion and one millisecond before the return, so the whole
    // absence is held to the same checks. The audio node stays in the walk with both bits clear,
    // which sets an absent driver apart from one with a problem.
    auto away = [&] {
        EXPECT_EQ(emulator->Driver(), DriverState::Away);
        EXPECT_FALSE(Client(*emulator, GetParam().legacy, path).IsOpen());
        std::vector<std::string> listed = RenderFilterPaths(*emulator);
        EXPECT_EQ(std::find(listed.begin(), listed.end(), path), listed.end());
        WalkedNode node = AudioInterface();
        EXPECT_TRUE(node.statusRead);
        EXPECT_EQ(node.status & (kDriverLoaded | kHasProblem), 0u);
    };
    away();
    // reload=3 means 3000 ms. At 2999 the driver must still be away, and the single millisecond
    // added below brings it back.
    clock.Advance(2999);
    away();

    clock.Advance(1);
    EXPECT_EQ(emulator->Driver(), DriverState::Loaded);
    EXPECT_TRUE(AudioDriverLoaded());
    Client fresh(*emulator, GetParam().legacy, path);
    ASSERT_TRUE(fresh.IsOpen());
    EXPECT_EQ(fresh.Info().result.ok, true);
    // the handle from before the stop stays dead
    Reply stale = client->Info();
    EXPECT_FALSE(stale.result.ok);
    // Checking the exact code keeps a failure for some other reason from passing.
    EXPECT_EQ(stale.result.error, 1167u);
}

TEST_P(EmuReloadTest, ADriverThatNeverReturnsStaysAway) {
    Build(std::string(GetParam().scenario) + ";reload=never");
    auto client = Connect(GetParam().legacy);
    const std::string path = GetParam().legacy ? std::string(kLegacyPath) : TavrinFilter();
    Upgrade(*client);
    // An hour on the virtual clock, which costs no real time.
    clock.Advance(3600 * 1000);
    EXPECT_EQ(emulator->Driver(), DriverState::Away);
    EXPECT_FALSE(AudioDriverLoaded());
    EXPECT_FALSE(Client(*emulator, GetParam().legacy, path).IsOpen());
}

TEST_P(EmuReloadTest, BackWithAProblemTheAudioNodeReportsIt) {
    // The product is set because the parent is looked up below by a literal 0x7A01, while
    // AudioInterface follows the scenario.
    Build(std::string(GetParam().scenario) + ";reload=3;problem=22;product=7A01");
    auto client = Connect(GetParam().legacy);
    const std::string path = GetParam().legacy ? std::string(kLegacyPath) : TavrinFilter();
    Upgrade(*client);
    clock.Advance(3000);

    EXPECT_EQ(emulator->Driver(), DriverState::Problem);
    WalkedNode audio = AudioInterface();
    ASSERT_TRUE(audio.statusRead);
    EXPECT_EQ(audio.status & (kDriverLoaded | kHasProblem), kHasProblem);
    EXPECT_EQ(audio.problem, 22u);
    // The problem belongs to the audio interface; the parent device must still show a loaded
    // driver and problem 0.
    WalkedNode parent = NodeWithId(*emulator, TavrinHardwareId(0x7A01, "&REV_0100"));
    EXPECT_EQ(parent.status & (kDriverLoaded | kHasProblem), kDriverLoaded);
    EXPECT_EQ(parent.problem, 0u);
    // a node with a problem has no working driver behind it
    EXPECT_FALSE(Client(*emulator, GetParam().legacy, path).IsOpen());
}

TEST_F(EmuHostTest, ProcessListShowsThePlayerOnlyWhenItRuns) {
    for (bool running : {false, true}) {
        Build(running ? "lumivox=1" : "lumivox=0");
        std::vector<std::string> names = emulator->processes().RunningProcessImageNames();
        EXPECT_FALSE(names.empty());
        // Counts exact matches, so a player listed twice fails too.
        EXPECT_EQ(std::count(names.begin(), names.end(), "lumivox2.exe"), running ? 1 : 0);
    }
}

}  // namespace
}  // namespace tavrin
