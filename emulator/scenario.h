// What the emulated Tavrin and its host look like for one run: parsed from a
// text of key=value pairs separated by ';' (the TAVRIN_EMU variable).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrin {

// Which of the device's drivers are present.
enum class EmuTransport {
    AVStream,  // render filters of the kernel-streaming driver
    Legacy,    // the legacy driver's "\\.\oxusb"
    Both,      // the legacy device and matching filters
    None,      // no Tavrin connected
};

enum class ClockMode { Virtual, Real };

// Requests that fail at the driver (DeviceIoControl returns FALSE), and data
// requests the device answers with a nonzero status. Request numbers count
// from 1 over the emulator's life.
struct FaultPlan {
    bool info = false;
    bool start = false;  // every start request
    bool stop = false;
    bool abort = false;
    std::set<std::uint32_t> infoAt;
    std::set<std::uint32_t> startAt;
    std::set<std::uint32_t> dataAt;
    std::map<std::uint32_t, std::uint32_t> rejectDataAt;  // request number -> status word

    bool operator==(const FaultPlan& other) const;
};

// The AVStream SET requests, each marked or not.
struct SetRequests {
    bool start = false;
    bool data = false;
    bool stop = false;

    bool operator==(const SetRequests& other) const {
        return start == other.start && data == other.data && stop == other.stop;
    }
};

struct Scenario {
    EmuTransport transport = EmuTransport::AVStream;
    std::uint16_t product = 0x7A02;
    std::uint32_t firmware = 0x01001B58;
    std::uint32_t filters = 1;       // matching Tavrin filters, 1 or 2
    std::uint32_t otherFilters = 0;  // other makers' render filters, enumerated first
    std::uint32_t notReady = 0;      // start replies with status[0] = 1 before the device is ready
    std::uint32_t readyStatus = 0;   // status[0] of the accepting start reply: 0 or 4
    std::uint32_t chunk = 0;         // status[1] of every start reply
    FaultPlan faults;
    std::uint32_t infoStatus = 0;  // status word of the AVStream information reply
    std::uint32_t stopStatus = 0;  // status word of the stop reply
    // Bytes the filter reports returned for a SET request (start, data, stop)
    // while it writes the words in full, as a kernel-streaming driver may;
    // nullopt: the reply's length.
    std::optional<std::uint32_t> setReturned;
    SetRequests setUnwritten;  // SET requests whose reply area the filter never writes
    std::optional<std::uint32_t> reloadSeconds = 3;  // nullopt: the driver never comes back
    std::uint32_t problem = 0;    // problem number of the device node once the driver is back
    bool lumivox = false;         // the media player (kMediaPlayerImage) is running
    std::uint32_t latencyUs = 0;  // real time every request takes
    ClockMode clock = ClockMode::Virtual;
    std::string statePath;  // file keeping the firmware version between runs; empty: none
    std::string tracePath;  // file receiving the request trace; empty: none
    std::string lock;       // name of the single-instance lock; empty: the product's own
    // A recording to answer from instead of the emulated device; empty: none.
    // Only the keys marked WithReplay::Allowed may go with it.
    std::string replayPath;

    bool operator==(const Scenario& other) const;
    bool operator!=(const Scenario& other) const { return !(*this == other); }
};

// Whether a key may be given together with `replay`: a key that describes a
// device may not, as a replay takes its device from the recording.
enum class WithReplay { Refused, Allowed };

// One key of the scenario text: how its value is read, written back and
// compared. Every key is one row of ScenarioKeys(); ParseScenario,
// FormatScenario and Scenario::operator== go through the rows alone.
struct ScenarioKey {
    const char* name;
    const char* expected;  // what the value must be, for the error message
    const char* example;   // a value that differs from the default
    WithReplay withReplay;
    std::function<bool(const std::string& value, Scenario* scenario)> parse;
    // The value as text; nullopt leaves the key out (its default stands).
    std::function<std::optional<std::string>(const Scenario& scenario)> format;
    std::function<bool(const Scenario& a, const Scenario& b)> same;
};

// Every key, in the order FormatScenario writes them.
const std::vector<ScenarioKey>& ScenarioKeys();

// Parses `text`. On failure returns false and sets *error to a message that
// names the offending key; *scenario is then unspecified.
bool ParseScenario(const std::string& text, Scenario* scenario, std::string* error);

// The text that parses back into `scenario` (every key spelled out, paths
// left out when empty; a replay is its replay and clock keys alone).
std::string FormatScenario(const Scenario& scenario);

}  // namespace tavrin
