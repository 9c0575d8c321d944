// The emulator's files: the state file that keeps the firmware version
// between runs, and the request trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/core/emu_requests.h"
#include "support/test_files.h"

namespace tavrin {
namespace {

using namespace emu_test;
namespace fs = std::filesystem;

// A fresh path in the test's temporary folder, named after the test.



std::unique_ptr<Emulator> Make(VirtualClock& clock, const std::string& text, std::string* error) {
    // A scenario that does not parse and one that cannot be started both end as null with the
    // reason in *error, so a test needs a single check for either.
    Scenario scenario;
    if (!ParseScenario(text, &scenario, error)) return nullptr;
    return Emulator::Create(scenario, clock, error);
}

// Doubles backslashes and nothing else, which is enough for a path without quotes or control
// characters: a\b becomes a\\b.
std::string JsonEscaped(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Two emulators use one state file in turn. The inner scope destroys the first before the second
// is made, as separate runs would.
TEST(EmuStateFile, KeepsTheFirmwareVersionBetweenRuns) {
    const std::string state = FreshTestPath("emu_", "state.txt");
    VirtualClock clock;
    std::string error;
    {
        auto first = Make(clock, "firmware=01001B58;reload=0;state=" + state, &error);
        ASSERT_NE(first, nullptr) << error;
        // The file is there as soon as Make returns, before any upgrade, holding the firmware=
        // value as eight hex digits and a newline.
        EXPECT_EQ(ReadFile(state), "01001B58\n") << "a missing file is created";
        Client filter(*first, false, RenderFilterPaths(*first).back());
        const Bytes image = MakeImage(0x01031B59, 500);
        ASSERT_TRUE(filter.SendImage(image, static_cast<std::uint32_t>(image.size())));
        ASSERT_TRUE(filter.Complete().result.ok);
        // Read while the first emulator is still alive: the new version has to be on disk once the
        // upgrade completes, not just at shutdown.
        EXPECT_EQ(ReadFile(state), "01031B59\n");
    }
    // the next run's device starts where the last one ended, whatever firmware= says
    auto second = Make(clock, "transport=legacy;firmware=01000000;state=" + state, &error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_EQ(second->FirmwareVersion(), 0x01031B59u);
    Client legacy(*second, true, kLegacyPath);
    // The stored version was written through the render filter and is read back here over the
    // legacy transport, so the state does not depend on the transport.
    EXPECT_EQ(legacy.Info().Word(36), 0x01031B59u);

    // a damaged image leaves the stored version alone
    const Bytes damaged = [] {
        // Flipping all bits of the last byte changes it whatever its value was. The version
        // differs from the stored one, so a wrong write would show in the file.
        Bytes image = MakeImage(0x02000000, 64);
        image.back() ^= 0xFF;
        return image;
    }();
    ASSERT_TRUE(legacy.SendImage(damaged, static_cast<std::uint32_t>(damaged.size())));
    // The damaged image is still sent and completed with ok set, so the unchanged file is the only
    // sign of its refusal tested here.
    ASSERT_TRUE(legacy.Complete().result.ok);
    EXPECT_EQ(ReadFile(state), "01031B59\n");
}

TEST(EmuStateFile, UnusableFilesAreErrorsNamingTheirKey) {
    const std::string folder = FreshTestPath("emu_", "folder");
    fs::create_directories(folder);
    const std::string garbage = FreshTestPath("emu_", "garbage.txt");
    WriteFile(garbage, "version 1.3\n");
    // The parent folder is never created, so the file cannot be opened or made.
    const std::string missingFolder = (fs::path(FreshTestPath("emu_", "nowhere")) / "state.txt").string();

    struct Case {
        std::string scenario;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"state=" + garbage, "state"},       {"state=" + folder, "state"},
        {"state=" + missingFolder, "state"}, {"trace=" + folder, "trace"},
        {"trace=" + missingFolder, "trace"},
    };
    VirtualClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        std::string error;
        EXPECT_EQ(Make(clock, c.scenario, &error), nullptr);
        // The quotes around the key matter: the bare word state would also match a path such as
        // nowhere/state.txt in the message.
        EXPECT_NE(error.find(std::string("'") + c.key + "'"), std::string::npos) << error;
    }
    EXPECT_EQ(ReadFile(garbage), "version 1.3\n") << "a bad state file is not overwritten";
}

// A trace written into the state file would leave the next run a state it
// cannot read: the one file named for both is refused, by any spelling.
TEST(EmuStateFile, ATraceNamingTheStateFileIsRefused) {
    const std::string state = FreshTestPath("emu_", "state.txt");
    WriteFile(state, "01001B58\n");
    const fs::path file(state);
    const std::string linked = FreshTestPath("emu_", "linked.txt");
    // With an error_code the call reports failure instead of throwing, so where hard links are not
    // available only that spelling is dropped.
    std::error_code noLink;
    fs::create_hard_link(file, linked, noLink);
    // For dir/state.txt these are dir/state.txt, dir/./state.txt and dir/../dir/state.txt. The
    // hard link added below has a name of its own, so tidying the path text cannot reveal it as
    // the same file.
    std::vector<std::string> spellings = {
        state, (file.parent_path() / "." / file.filename()).string(),
        (file.parent_path() / ".." / file.parent_path().filename() / file.filename()).string()};
    if (!noLink) spellings.push_back(linked);
    VirtualClock clock;
    for (const std::string& trace : spellings) {
        SCOPED_TRACE(trace);
        std::string error;
        EXPECT_EQ(Make(clock, "state=" + state + ";trace=" + trace, &error), nullptr);
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix.
        EXPECT_EQ(error.rfind("TAVRIN_EMU: key 'trace': ", 0), 0u) << error;
        EXPECT_NE(error.find("is the state file"), std::string::npos) << error;
    }
    // Shows that the refusal comes before anything empties or writes to the file.
    EXPECT_EQ(ReadFile(state), "01001B58\n");
    std::string error;
    // The counter-check: with a trace file of its own the same state file is accepted, so the
    // refusals above were due to the shared file.
    EXPECT_NE(
        Make(clock, "state=" + state + ";trace=" + FreshTestPath("emu_", "trace.jsonl"), &error),
        nullptr)
        << error;
}

TEST(EmuTrace, RecordsOpensRequestsAndClosesAsJsonLines) {
    const std::string tracePath = FreshTestPath("emu_", "trace.jsonl");
    VirtualClock clock;
    std::string error;
    auto emulator = Make(clock, "trace=" + tracePath, &error);
    ASSERT_NE(emulator, nullptr) << error;
    KernelIo& io = emulator->io();

    const std::string filter = RenderFilterPaths(*emulator).back();
    OsHandle handle = io.Open(filter);
    Send(io, handle, kKsPropertyCode, KsHeader(kDeviceInfoSet, 0, 1), 40);
    io.Close(handle);
    io.Open(kLegacyPath);
    // A request on an invalid handle is still traced, with an empty path and error 6, the Windows
    // code for an invalid handle.
    Send(io, kInvalidHandle, kStopCode, Bytes(), 4);

    const std::string path = JsonEscaped(filter);
    // The input is the 16 bytes of the set, then id 0 and flags 1 as four little-endian bytes
    // each. The output holds just the bytes returned, not the 40 offered: 18 spelled out and 20
    // zero bytes make 38.
    const std::vector<std::string> expected = {
        "{\"op\":\"open\",\"path\":\"" + path + "\",\"ok\":true}",
        "{\"op\":\"ioctl\",\"path\":\"" + path +
            "\",\"code\":\"0x002F0003\","
            "\"in\":\"1105bdc4a0c37c40a08beb2cfb843e9f0000000001000000\",\"out_size\":40,"
            "\"ok\":true,\"error\":0,\"returned\":38,"
            "\"out\":\"00000000027a0000000000000000581b0001" +
            std::string(40, '0') + "\"}",
        "{\"op\":\"close\",\"path\":\"" + path + "\"}",
        "{\"op\":\"open\",\"path\":\"\\\\\\\\.\\\\oxusb\",\"ok\":false}",
        "{\"op\":\"ioctl\",\"path\":\"\",\"code\":\"0x00222054\",\"in\":\"\",\"out_size\":4,"
        "\"ok\":false,\"error\":6,\"returned\":0,\"out\":\"\"}",
    };
    EXPECT_EQ(emulator->TraceLines(), expected);

    std::string fileText;
    for (const std::string& line : expected) fileText += line + "\n";
    // The emulator is still open here, so each line must reach the file without waiting for its
    // destruction.
    EXPECT_EQ(ReadFile(tracePath), fileText);
}

TEST(EmuTrace, EscapesQuotesAndControlCharactersInPaths) {
    VirtualClock clock;
    std::string error;
    // No trace file is named, yet TraceLines still collects the records in memory.
    auto emulator = Make(clock, "", &error);
    ASSERT_NE(emulator, nullptr) << error;
    emulator->io().Open(std::string("a\"b\tc\\d"));
    // a byte that is not UTF-8 becomes U+FFFD: the line stays one valid JSON object
    emulator->io().Open(std::string("e\x01\xff"));
    // Failed opens are recorded too. ASSERT stops the test here, as the indexing below needs both
    // lines.
    ASSERT_EQ(emulator->TraceLines().size(), 2u);
    EXPECT_EQ(emulator->TraceLines()[0],
              "{\"op\":\"open\",\"path\":\"a\\\"b\\tc\\\\d\",\"ok\":false}");
    EXPECT_EQ(emulator->TraceLines()[1],
              "{\"op\":\"open\",\"path\":\"e\\u0001\xEF\xBF\xBD\",\"ok\":false}");
}

}  // namespace
}  // namespace tavrin
