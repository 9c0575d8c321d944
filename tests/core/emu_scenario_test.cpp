// The scenario text: what parses, what is refused and with which key named.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doubles/memory_log_files.h"
#include "emulator/emulator.h"
#include "emulator/scenario.h"

namespace tavrin {
namespace {

// ParseScenario turns key=value text into a Scenario and FormatScenario turns it back, and these
// tests pin down both directions. Expected results start as a default Scenario with a few fields
// changed and are compared whole, so a key that disturbs an unrelated field fails as well. Refused
// text is judged by the quoted key name in the error. One test takes its inputs from the key table
// itself, and the last one builds emulators from text to see which clock they run on.
TEST(EmuScenario, EmptyTextGivesTheDocumentedDefaults) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(ParseScenario("", &s, &error)) << error;
    EXPECT_EQ(s.transport, EmuTransport::AVStream);
    EXPECT_EQ(s.product, 0x7A02);
    EXPECT_EQ(s.firmware, 0x01001B58u);
    EXPECT_EQ(s.filters, 1u);
    EXPECT_EQ(s.otherFilters, 0u);
    EXPECT_EQ(s.notReady, 0u);
    EXPECT_EQ(s.readyStatus, 0u);
    EXPECT_EQ(s.chunk, 0u);
    EXPECT_EQ(s.faults, FaultPlan());
    EXPECT_EQ(s.setReturned, std::nullopt);  // a SET reply reports its length
    EXPECT_EQ(s.setUnwritten, SetRequests());
    EXPECT_EQ(s.reloadSeconds, std::optional<std::uint32_t>(3));
    EXPECT_EQ(s.problem, 0u);
    EXPECT_FALSE(s.lumivox);
    EXPECT_EQ(s.latencyUs, 0u);
    EXPECT_EQ(s.clock, ClockMode::Virtual);
    EXPECT_TRUE(s.statePath.empty());
    EXPECT_TRUE(s.tracePath.empty());
    EXPECT_TRUE(s.lock.empty());  // the product's own lock name
}

TEST(EmuScenario, ParsesEachKey) {
    struct Case {
        std::string text;
        std::function<void(Scenario*)> expect;  // applied to the defaults
    };
    // The rows also cover the loose parts of the syntax: spaces around keys and values, and empty
    // items between semicolons, are ignored. The lock of "Global\" plus 253 letters is 7 + 253 =
    // 260 characters, the longest accepted here.
    const std::vector<Case> cases = {
        {"transport=legacy;product=7a01",
         [](Scenario* s) {
             s->transport = EmuTransport::Legacy;
             // The product is read as hexadecimal without a prefix and in either case, so 7a01
             // gives 0x7A01.
             s->product = 0x7A01;
         }},
        {"transport=both;filters=2;other_filters=3",
         [](Scenario* s) {
             s->transport = EmuTransport::Both;
             s->filters = 2;
             s->otherFilters = 3;
         }},
        {"transport=none", [](Scenario* s) { s->transport = EmuTransport::None; }},
        {" firmware = 0x01031B59 ; ;", [](Scenario* s) { s->firmware = 0x01031B59; }},
        {"not_ready=6;ready_status=4;chunk=512",
         [](Scenario* s) {
             s->notReady = 6;
             s->readyStatus = 4;
             s->chunk = 512;
         }},
        {"fail=info,info@4,start@2,data@3,stop,abort,start;reject=data@5=7,data@6=0x10",
         [](Scenario* s) {
             // A bare name sets the flag for that request, while name@n adds n to its list. The
             // text holds both start and start@2, so the two forms must be kept side by side.
             s->faults.info = s->faults.stop = s->faults.abort = s->faults.start = true;
             s->faults.infoAt = {4};
             s->faults.startAt = {2};
             s->faults.dataAt = {3};
             // Each reject item is a request number and a status: data@5=7 gives {5, 7}, and the
             // status in data@6=0x10 is read as hexadecimal, giving {6, 16}.
             s->faults.rejectDataAt = {{5, 7}, {6, 16}};
         }},
        {"info_status=1;stop_status=0x5;problem=22;lumivox=1",
         [](Scenario* s) {
             s->infoStatus = 1;
             s->stopStatus = 5;
             s->problem = 22;
             s->lumivox = true;
         }},
        {"set_returned=0;set_unwritten=stop, data",
         [](Scenario* s) {
             // Zero is a setting of its own here, different from the empty optional that stands
             // for the key being absent.
             s->setReturned = 0;
             // The names may come in any order and with a space after the comma.
             s->setUnwritten.data = s->setUnwritten.stop = true;
         }},
        {"set_returned=7;set_unwritten=start",
         [](Scenario* s) {
             s->setReturned = 7;
             s->setUnwritten.start = true;
         }},
        {"reload=never", [](Scenario* s) { s->reloadSeconds.reset(); }},
        {"reload=0", [](Scenario* s) { s->reloadSeconds = 0; }},
        {"clock=real;latency_us=250;state=/tmp/a=b.txt;trace=C:\\x y\\t.jsonl",
         [](Scenario* s) {
             s->clock = ClockMode::Real;
             s->latencyUs = 250;
             // Only the first equals sign splits key from value, so a path may contain another.
             s->statePath = "/tmp/a=b.txt";
             // Spaces inside a value are kept; only those around it are dropped.
             s->tracePath = "C:\\x y\\t.jsonl";
         }},
        {"lock=tavrin-test-42", [](Scenario* s) { s->lock = "tavrin-test-42"; }},
        {"lock=Global\\" + std::string(253, 'x'),  // MAX_PATH characters in all
         [](Scenario* s) { s->lock = "Global\\" + std::string(253, 'x'); }},
        {"lock=Local\\tavrin test", [](Scenario* s) { s->lock = "Local\\tavrin test"; }},
    };
    for (const Case& c : cases) {
        // Starting from the defaults means the comparison below also checks the keys the text
        // leaves out.
        Scenario expected;
        c.expect(&expected);
        Scenario parsed;
        std::string error;
        EXPECT_TRUE(ParseScenario(c.text, &parsed, &error)) << c.text << ": " << error;
        EXPECT_EQ(parsed, expected) << c.text;
    }
}

TEST(EmuScenario, RefusesMalformedTextNamingTheKey) {
    struct Case {
        const char* text;
        const char* key;
    };
    std::vector<Case> cases = {
        {"colour=blue", "colour"},
        {"product", "product"},
        {"product=12345", "product"},
        {"product=xyz", "product"},
        {"product=", "product"},
        {"product=7A01;product=7A02", "product"},
        {"firmware=123456789", "firmware"},
        {"firmware=0x", "firmware"},
        {"transport=usb", "transport"},
        {"filters=0", "filters"},
        {"filters=3", "filters"},
        {"other_filters=17", "other_filters"},
        {"not_ready=-1", "not_ready"},
        {"ready_status=2", "ready_status"},
        {"chunk=4294967296", "chunk"},
        {"fail=data", "fail"},
        {"fail=data@0", "fail"},
        {"fail=info,,stop", "fail"},
        {"fail=explode", "fail"},
        {"reject=data@1", "reject"},
        {"reject=data@1=0", "reject"},
        {"reject=start@1=3", "reject"},
        {"reject=data@2=1,data@2=3", "reject"},
        // A repeated fail item is refused like a repeated reject item.
        {"fail=data@2,data@2", "fail"},
        {"fail=stop,info,stop", "fail"},
        {"fail=info@3, info@3", "fail"},
        {"fail=start@1,start,start@1", "fail"},
        {"fail=abort,abort", "fail"},
        {"info_status=x", "info_status"},
        {"stop_status=1.5", "stop_status"},
        {"set_returned=8", "set_returned"},
        {"set_returned=-1", "set_returned"},
        {"set_returned=", "set_returned"},
        {"set_unwritten=abort", "set_unwritten"},
        {"set_unwritten=info", "set_unwritten"},
        {"set_unwritten=data,data", "set_unwritten"},
        {"set_unwritten=start,,stop", "set_unwritten"},
        {"set_unwritten=", "set_unwritten"},
        {"reload=soon", "reload"},
        {"problem=-3", "problem"},
        {"lumivox=yes", "lumivox"},
        {"latency_us=20000000", "latency_us"},
        {"clock=fast", "clock"},
        {"state=", "state"},
        {"trace=  ", "trace"},
        {"lock=", "lock"},
        // Names Windows cannot take as a named mutex's.
        {"lock=tavrin\\test", "lock"},
        {"lock=Global\\a\\b", "lock"},
        {"lock=Session\\1\\a", "lock"},
        {"lock=global\\a", "lock"},
        {"lock=Local\\", "lock"},
        {"lock=a\\", "lock"},
        {"transport=legacy;Reload=3", "Reload"},
    };
    // One character over the accepted maximum. It is a named variable because Case keeps a bare
    // pointer, and a temporary string would be gone before the loop reads it.
    const std::string longLock = "lock=Local\\" + std::string(255, 'x');  // 261 characters
    cases.push_back({longLock.c_str(), "lock"});
    for (const Case& c : cases) {
        Scenario parsed;
        std::string error;
        EXPECT_FALSE(ParseScenario(c.text, &parsed, &error)) << c.text;
        // The quotes are part of the search: without them, looking for lock would also succeed on
        // an error that names clock.
        EXPECT_NE(error.find(std::string("'") + c.key + "'"), std::string::npos)
            << c.text << " gave: " << error;
    }
}

TEST(EmuScenario, FormattedTextParsesBackToTheSameScenario) {
    Scenario full;
    full.transport = EmuTransport::Both;
    // The leading zero tests that formatting and parsing agree on a product below 0x1000.
    full.product = 0x0A01;
    // Has the top bit set, which would break if the value passed through a signed 32-bit number.
    full.firmware = 0xFF000001;
    full.filters = 2;
    full.otherFilters = 16;
    full.notReady = 4;
    full.readyStatus = 4;
    // The largest 32-bit value, one below the chunk that the parser refuses.
    full.chunk = 0xFFFFFFFF;
    full.faults.info = full.faults.start = full.faults.stop = full.faults.abort = true;
    full.faults.infoAt = {2};
    // The start flag is set as well, so the formatted text must carry both the bare name and the
    // numbered items.
    full.faults.startAt = {1, 9};
    full.faults.dataAt = {2, 3};
    full.faults.rejectDataAt = {{4, 0x80000000}};
    full.infoStatus = 3;
    full.stopStatus = 5;
    full.setReturned = 3;
    full.setUnwritten.start = full.setUnwritten.stop = true;
    // The default is 3 seconds, so an empty value has to be written out as reload=never; leaving
    // the key out would bring the 3 back.
    full.reloadSeconds.reset();
    full.problem = 10;
    full.lumivox = true;
    full.latencyUs = 10;
    full.clock = ClockMode::Real;
    // Holds a space and an equals sign, both of which must survive the trip.
    full.statePath = "state file=1";
    full.tracePath = "C:\\trace.jsonl";
    full.lock = "Global\\test lock";

    // A replay goes with the clock and the lock alone.
    Scenario replay;
    replay.replayPath = "runs/recorded.jsonl";
    replay.clock = ClockMode::Real;
    replay.lock = "replay lock";

    // The default scenario is included because its text, whatever keys it leaves out, must still
    // parse back to the defaults.
    for (const Scenario& original : {Scenario(), full, replay}) {
        Scenario parsed;
        std::string error;
        std::string text = FormatScenario(original);
        ASSERT_TRUE(ParseScenario(text, &parsed, &error)) << text << ": " << error;
        EXPECT_EQ(parsed, original) << text;
    }
}

// Walks the key table, so that a key added to it is covered here without an
// edit: each key's example differs from the default in that key alone, and
// formats back to the same scenario, on its own and with every other key set.
TEST(EmuScenario, EveryKeyRoundTripsWithAValueOtherThanItsDefault) {
    const Scenario defaults;
    // Collects the examples as one text, so the keys can be tested together after the loop.
    std::string allDeviceKeys;
    for (const ScenarioKey& key : ScenarioKeys()) {
        SCOPED_TRACE(key.name);
        const std::string text = std::string(key.name) + "=" + key.example;
        Scenario parsed;
        std::string error;
        ASSERT_TRUE(ParseScenario(text, &parsed, &error)) << error;
        // An example equal to the default would prove nothing, since a key that was dropped in
        // formatting would still compare equal.
        EXPECT_FALSE(key.same(parsed, defaults)) << text << " gives the default";
        // The key under test is recognised by address, which works as long as ScenarioKeys hands
        // out the same table on every call. Any other field that moved is reported by its key
        // name.
        for (const ScenarioKey& other : ScenarioKeys())
            EXPECT_TRUE(other.same(parsed, defaults) || &other == &key) << other.name;
        Scenario again;
        ASSERT_TRUE(ParseScenario(FormatScenario(parsed), &again, &error)) << error;
        EXPECT_EQ(again, parsed) << FormatScenario(parsed);
        // The replay key is left out because it cannot stand beside the device keys, and one
        // refused key would spoil the joined text.
        if (std::string(key.name) != "replay") allDeviceKeys += text + ";";
    }

    Scenario everything;
    std::string error;
    ASSERT_TRUE(ParseScenario(allDeviceKeys, &everything, &error)) << allDeviceKeys << error;
    // Expects same to be true for replay and false for the rest. A key whose value was lost or
    // overwritten by another in the joined text is named here.
    for (const ScenarioKey& key : ScenarioKeys())
        EXPECT_EQ(key.same(everything, defaults), std::string(key.name) == "replay") << key.name;
    Scenario again;
    const std::string formatted = FormatScenario(everything);
    ASSERT_TRUE(ParseScenario(formatted, &again, &error)) << formatted << ": " << error;
    EXPECT_EQ(again, everything) << formatted;
}

TEST(EmuScenario, FromTextPicksTheClockTheScenarioNames) {
    // Passed where a real clock would go, so both kinds of run can be told apart by address and no
    // test time is spent waiting.
    VirtualClock realStandIn;
    // 14:03:59.250 is close to the end of a minute, so the sleep below has to carry into the next
    // one.
    realStandIn.SetStart(MakeLocalTime(2031, 7, 9, 14, 3, 59, 250));
    std::string error;

    auto virtualRun = Emulator::FromText("", realStandIn, &error);
    ASSERT_NE(virtualRun, nullptr) << error;
    ASSERT_NE(virtualRun->ownVirtualClock(), nullptr);
    EXPECT_EQ(&virtualRun->clock(), virtualRun->ownVirtualClock());
    // The virtual clock starts at the real time of the start; only its sleeps
    // cost nothing.
    const LocalTime start = virtualRun->clock().Now();
    // Put into vectors so that one comparison covers the seven fields and a failure prints them
    // together.
    EXPECT_EQ(std::vector<int>({start.year, start.month, start.day, start.hour, start.minute,
                                start.second, start.milliseconds}),
              std::vector<int>({2031, 7, 9, 14, 3, 59, 250}));
    // Five seconds after 14:03:59.250 is 14:04:04.250, hence minute 4 and second 4 below.
    virtualRun->clock().Sleep(5000);
    EXPECT_EQ(virtualRun->clock().Now().minute, 4);
    EXPECT_EQ(virtualRun->clock().Now().second, 4);

    auto realRun = Emulator::FromText("clock=real", realStandIn, &error);
    ASSERT_NE(realRun, nullptr) << error;
    EXPECT_EQ(realRun->ownVirtualClock(), nullptr);
    // The emulator uses the very clock it was given, not a copy, so that clock must outlive the
    // run.
    EXPECT_EQ(&realRun->clock(), &realStandIn);

    // Refused text yields no emulator, and the parser's message naming the key comes through the
    // same error string.
    EXPECT_EQ(Emulator::FromText("firmware=zz", realStandIn, &error), nullptr);
    EXPECT_NE(error.find("'firmware'"), std::string::npos) << error;
}

}  // namespace
}  // namespace tavrin
