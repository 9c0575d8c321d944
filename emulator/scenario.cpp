/*
 * Turns the TAVRIN_EMU text, a list of key=value pairs split by semicolons, into a Scenario and
 * back. One table, ScenarioKeys, drives it all: each row knows how to parse its key, format it,
 * compare it and whether it may go with a replay. ParseScenario, FormatScenario and the Scenario
 * comparison just walk or search that table, so they agree on the set of keys. The helpers above
 * the table read and write single values, and the Field family wraps them into rows for one member
 * of Scenario. Parsing stops at the first error and names the key.
 */
#include "emulator/scenario.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "device/wire_format.h"
#include "platform/shown_text.h"

namespace tavrin {

// The rows for fail and reject compare these same parts, split between them, so a new kind of
// fault has to be added both here and to one of those rows.
bool FaultPlan::operator==(const FaultPlan& o) const {
    return info == o.info && start == o.start && stop == o.stop && abort == o.abort &&
           infoAt == o.infoAt && startAt == o.startAt && dataAt == o.dataAt &&
           rejectDataAt == o.rejectDataAt;
}

namespace {

// These limits are spelled out again in the expected texts of their keys' rows, which end up in
// error messages; change both together.
constexpr std::uint32_t kMaxOtherFilters = 16;
constexpr std::uint32_t kMaxLatencyUs = 10000000;  // a request never takes more than 10 s
constexpr std::uint32_t kMaxSetReturned = 7;       // fewer than the start's two words

std::string Trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Gives at least one part, and keeps empty ones: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty part. The list parsers rely on this to refuse an empty list or a stray comma.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        std::size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? end : end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

// 1 to `maxDigits` hex digits, with or without a leading 0x.
bool ParseHex(std::string text, std::size_t maxDigits, std::uint32_t* value) {
    // The prefix does not count toward maxDigits, so 0x0a01 passes a limit of 4. A bare "0x" keeps
    // its prefix and is then refused at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    // A limit of at most 8 digits also keeps the shifts below from pushing bits out of the 32-bit
    // result.
    if (text.empty() || text.size() > maxDigits) return false;
    std::uint32_t result = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0) return false;
        result = result << 4 | static_cast<std::uint32_t>(digit);
    }
    *value = result;
    return true;
}

// Decimal digits, at most `max`.
bool ParseDecimal(const std::string& text, std::uint32_t max, std::uint32_t* value) {
    // Ten digits are enough for any 32-bit value, and the largest ten-digit number fits easily in
    // 64 bits, so the sum cannot wrap before it is compared with max. Leading zeros count as
    // digits too.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (result > max) return false;
    *value = static_cast<std::uint32_t>(result);
    return true;
}

// A 32-bit word: decimal, or hex after 0x.
bool ParseWord(const std::string& text, std::uint32_t* value) {
    // The prefix alone decides the base: 0x10 is 16, 10 is ten, and 1F without a prefix is
    // refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseHex(text, 8, value);
    return ParseDecimal(text, 0xFFFFFFFFu, value);
}

// "name@K" with K >= 1.
bool ParseNumbered(const std::string& item, const std::string& name, std::uint32_t* number) {
    // The @ is part of the comparison, so "data" alone or "database@1" does not match the name
    // data. Once it matches, the item is long enough for the substr below. For "data@3" the number
    // is 3; "data@0" is refused.
    if (item.compare(0, name.size() + 1, name + "@") != 0) return false;
    return ParseDecimal(item.substr(name.size() + 1), 0xFFFFFFFFu, number) && *number >= 1;
}

bool ParseFailList(const std::string& value, FaultPlan* faults) {
    for (const std::string& raw : Split(value, ',')) {
        std::string item = Trim(raw);
        std::uint32_t k = 0;
        // A repeated item is refused, as reject= refuses one: it is a typing
        // slip more often than an intent.
        const auto once = [](bool* flag) { return !std::exchange(*flag, true); };
        // Stays false for an item that matches no branch, so the one test at the end refuses
        // unknown, empty, malformed and repeated items alike.
        bool fresh = false;
        if (item == "info") {
            fresh = once(&faults->info);
        } else if (item == "start") {
            fresh = once(&faults->start);
        } else if (item == "stop") {
            fresh = once(&faults->stop);
        } else if (item == "abort") {
            fresh = once(&faults->abort);
        } else if (ParseNumbered(item, "info", &k)) {
            // A numbered item is kept apart from the plain one, so "info,info@2" is accepted while
            // "info@2,info@2" is not.
            fresh = faults->infoAt.insert(k).second;
        } else if (ParseNumbered(item, "start", &k)) {
            fresh = faults->startAt.insert(k).second;
        } else if (ParseNumbered(item, "data", &k)) {
            fresh = faults->dataAt.insert(k).second;
        }
        if (!fresh) return false;
    }
    return true;
}

// data@K=S, S a nonzero status word.
bool ParseRejectList(const std::string& value, FaultPlan* faults) {
    for (const std::string& raw : Split(value, ',')) {
        std::string item = Trim(raw);
        // Splits at the first equals sign: "data@4=0x80000000" gives request 4 and status
        // 2147483648. Spaces around either side are trimmed before parsing.
        std::size_t equals = item.find('=');
        if (equals == std::string::npos) return false;
        std::uint32_t k = 0;
        std::uint32_t status = 0;
        if (!ParseNumbered(Trim(item.substr(0, equals)), "data", &k)) return false;
        if (!ParseWord(Trim(item.substr(equals + 1)), &status) || status == 0) return false;
        // A second entry for the same K is refused even when it carries the same status, since
        // emplace does not insert over an existing key.
        if (!faults->rejectDataAt.emplace(k, status).second) return false;
    }
    return true;
}

// The text and value pairs of a choice, used in both directions: ParseChoice looks up by text and
// ChoiceField's formatter by value.
template <typename T>
using Choices = std::vector<std::pair<const char*, T>>;

// The match is exact and case-sensitive; *value is left alone when no choice fits.
template <typename T>
bool ParseChoice(const std::string& text, const Choices<T>& choices, T* value) {
    for (const auto& choice : choices) {
        if (text == choice.first) {
            *value = choice.second;
            return true;
        }
    }
    return false;
}

// Pads with zeros to `digits` but never cuts: 0xA01 with 4 digits gives "0A01". A 32-bit value
// needs at most 8 digits, so with the widths used here the buffer is large enough.
std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string JoinItems(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

// The reverse of ParseFailList. With no faults the key is left out rather than written empty,
// because the parser would refuse "fail=" with nothing after it.
std::optional<std::string> FormatFailList(const FaultPlan& faults) {
    std::vector<std::string> items;
    if (faults.info) items.push_back("info");
    if (faults.start) items.push_back("start");
    if (faults.stop) items.push_back("stop");
    if (faults.abort) items.push_back("abort");
    for (std::uint32_t k : faults.infoAt) items.push_back("info@" + std::to_string(k));
    for (std::uint32_t k : faults.startAt) items.push_back("start@" + std::to_string(k));
    for (std::uint32_t k : faults.dataAt) items.push_back("data@" + std::to_string(k));
    if (items.empty()) return std::nullopt;
    return JoinItems(items);
}

// Statuses are written in decimal, which ParseWord reads back: 0x80000000 on request 4 becomes
// "data@4=2147483648".
std::optional<std::string> FormatRejectList(const FaultPlan& faults) {
    std::vector<std::string> items;
    for (const auto& entry : faults.rejectDataAt)
        items.push_back("data@" + std::to_string(entry.first) + "=" + std::to_string(entry.second));
    if (items.empty()) return std::nullopt;
    return JoinItems(items);
}

// A comma-separated list of start, data, stop, each at most once.
bool ParseSetRequests(const std::string& value, SetRequests* requests) {
    for (const std::string& raw : Split(value, ',')) {
        const std::string item = Trim(raw);
        bool* flag = item == "start"  ? &requests->start
                     : item == "data" ? &requests->data
                     : item == "stop" ? &requests->stop
                                      : nullptr;
        // The null test has to come first, as it guards the exchange. The exchange sets the flag
        // and returns its old value, so a second "start" finds true and is refused.
        if (flag == nullptr || std::exchange(*flag, true)) return false;
    }
    return true;
}

// Writes the items in a fixed order whatever order they were given in, so "stop,start" comes back
// as "start,stop".
std::optional<std::string> FormatSetRequests(const SetRequests& requests) {
    std::vector<std::string> items;
    if (requests.start) items.push_back("start");
    if (requests.data) items.push_back("data");
    if (requests.stop) items.push_back("stop");
    if (items.empty()) return std::nullopt;
    return JoinItems(items);
}

// The row of a key kept in one member of Scenario: `parse` reads the value
// into the member, `format` writes it back (nullopt leaves the key out).
template <typename T>
ScenarioKey Field(const char* name, const char* expected, const char* example, T Scenario::*member,
                  std::function<bool(const std::string&, T*)> parse,
                  std::function<std::optional<std::string>(const T&)> format,
                  WithReplay withReplay = WithReplay::Refused) {
    // The lambdas hold the pointer to member, not an object, so one row serves any Scenario. The
    // comparison looks at this member only; the values must follow the order of ScenarioKey's
    // fields.
    return {name,
            expected,
            example,
            withReplay,
            [member, parse](const std::string& v, Scenario* s) { return parse(v, &(s->*member)); },
            [member, format](const Scenario& s) { return format(s.*member); },
            [member](const Scenario& a, const Scenario& b) { return a.*member == b.*member; }};
}

template <typename T>
ScenarioKey ChoiceField(const char* name, const char* expected, const char* example,
                        T Scenario::*member, Choices<T> choices,
                        WithReplay withReplay = WithReplay::Refused) {
    // The choices are copied into both lambdas, since the row outlives this call.
    return Field<T>(
        name, expected, example, member,
        [choices](const std::string& v, T* value) { return ParseChoice(v, choices, value); },
        [choices](const T& value) -> std::optional<std::string> {
            for (const auto& choice : choices)
                if (choice.second == value) return std::string(choice.first);
            return std::nullopt;
        },
        withReplay);
}

// A decimal number from `min` to `max`.
ScenarioKey DecimalField(const char* name, const char* expected, const char* example,
                         std::uint32_t Scenario::*member, std::uint32_t min, std::uint32_t max) {
    return Field<std::uint32_t>(
        name, expected, example, member,
        [min, max](const std::string& v, std::uint32_t* value) {
            // The upper bound is checked while parsing and the lower one after it: for filters, 0
            // parses but fails the minimum of 1, and 3 already fails in ParseDecimal.
            return ParseDecimal(v, max, value) && *value >= min;
        },
        [](const std::uint32_t& value) { return std::to_string(value); });
}

// A 32-bit word, decimal or 0x hex; written in decimal.
ScenarioKey WordField(const char* name, const char* example, std::uint32_t Scenario::*member) {
    return Field<std::uint32_t>(
        name, "a 32-bit number", example, member,
        [](const std::string& v, std::uint32_t* value) { return ParseWord(v, value); },
        [](const std::uint32_t& value) { return std::to_string(value); });
}

// A nonempty text (a path or a name); left out when empty.
ScenarioKey TextField(const char* name, const char* expected, const char* example,
                      std::string Scenario::*member, WithReplay withReplay = WithReplay::Refused) {
    return Field<std::string>(
        name, expected, example, member,
        [](const std::string& v, std::string* value) {
            *value = v;
            // An empty value is refused here, which leaves the empty string free to mean "not
            // given" in the formatter.
            return !v.empty();
        },
        [](const std::string& value) -> std::optional<std::string> {
            if (value.empty()) return std::nullopt;
            return value;
        },
        withReplay);
}

// The single-instance lock's name, which Windows takes as a named mutex's: a
// backslash only to end a "Global\" or "Local\" prefix, at most MAX_PATH
// characters in all. Any other name cannot be taken and would make every run
// a "second copy" there, so it is refused on every system alike.
constexpr std::size_t kMaxLockNameLength = 260;  // MAX_PATH

bool TakableLockName(const std::string& name) {
    if (name.empty() || name.size() > kMaxLockNameLength) return false;
    // Where the name proper begins: 0 without a prefix, 7 after "Global\", 6 after "Local\". The
    // prefixes start with different letters, so at most one of them matches.
    std::size_t own = 0;
    for (const char* prefix : {"Global\\", "Local\\"}) {
        const std::string text = prefix;
        if (name.compare(0, text.size(), text) == 0) own = text.size();
    }
    // Something must follow the prefix and hold no further backslash: "Global\test lock" passes
    // with own = 7, while "Global\" alone and "a\b" are refused. The prefix match is
    // case-sensitive, so "global\x" fails too.
    return own < name.size() && name.find('\\', own) == std::string::npos;
}

ScenarioKey LockField() {
    return Field<std::string>(
        "lock",
        "a name that holds no backslash but after a Global\\ or Local\\ prefix, at most 260 "
        "characters",
        "Global\\test lock", &Scenario::lock,
        [](const std::string& v, std::string* value) {
            *value = v;
            return TakableLockName(v);
        },
        [](const std::string& value) -> std::optional<std::string> {
            if (value.empty()) return std::nullopt;
            return value;
        },
        WithReplay::Allowed);
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references and
// pointers into it stay valid. The order of the rows is the order in which FormatScenario writes
// the keys. A Scenario member without a row is neither parsed, written nor compared.
const std::vector<ScenarioKey>& ScenarioKeys() {
    static const std::vector<ScenarioKey> keys = {
        ChoiceField<EmuTransport>("transport", "avstream, legacy, both or none", "both",
                                  &Scenario::transport,
                                  {{"avstream", EmuTransport::AVStream},
                                   {"legacy", EmuTransport::Legacy},
                                   {"both", EmuTransport::Both},
                                   {"none", EmuTransport::None}}),
        Field<std::uint16_t>(
            "product", "a hex number of 1 to 4 digits", "0a01", &Scenario::product,
            [](const std::string& v, std::uint16_t* value) {
                // Read as a 32-bit word first; the limit of 4 digits means the cast to 16 bits
                // loses nothing.
                std::uint32_t word = 0;
                if (!ParseHex(v, 4, &word)) return false;
                *value = static_cast<std::uint16_t>(word);
                return true;
            },
            [](const std::uint16_t& value) { return Hex(value, 4); }),
        Field<std::uint32_t>(
            "firmware", "a hex number of 1 to 8 digits", "0x01031B59", &Scenario::firmware,
            [](const std::string& v, std::uint32_t* value) { return ParseHex(v, 8, value); },
            [](const std::uint32_t& value) { return Hex(value, 8); }),
        DecimalField("filters", "1 or 2", "2", &Scenario::filters, 1, 2),
        DecimalField("other_filters", "a number from 0 to 16", "16", &Scenario::otherFilters, 0,
                     kMaxOtherFilters),
        DecimalField("not_ready", "a decimal number", "6", &Scenario::notReady, 0, 0xFFFFFFFFu),
        Field<std::uint32_t>(
            "ready_status", "0 or 4", "4", &Scenario::readyStatus,
            [](const std::string& v, std::uint32_t* value) {
                // Any 32-bit decimal gets through the first test, and the wire format's own check
                // then decides which statuses count as ready.
                return ParseDecimal(v, 0xFFFFFFFFu, value) && wire::IsStartReadyStatus(*value);
            },
            [](const std::uint32_t& value) { return std::to_string(value); }),
        WordField("chunk", "0xFFFFFFFF", &Scenario::chunk),
        {"fail",
         "a comma-separated list of info, start, stop, abort, info@K, start@K, data@K (K >= 1), "
         "each at most once",
         "info,start,stop,abort,info@2,start@1,start@9,data@2,data@3", WithReplay::Refused,
         [](const std::string& v, Scenario* s) { return ParseFailList(v, &s->faults); },
         [](const Scenario& s) { return FormatFailList(s.faults); },
         [](const Scenario& a, const Scenario& b) {
             // The fail and reject keys share the member faults, so neither can use Field, which
             // compares a whole member. This row leaves out rejectDataAt, which the next row
             // compares.
             const FaultPlan& x = a.faults;
             const FaultPlan& y = b.faults;
             return x.info == y.info && x.start == y.start && x.stop == y.stop &&
                    x.abort == y.abort && x.infoAt == y.infoAt && x.startAt == y.startAt &&
                    x.dataAt == y.dataAt;
         }},
        {"reject",
         "a comma-separated list of data@K=S (K >= 1, S a nonzero status), each K at most once",
         "data@4=0x80000000,data@6=7", WithReplay::Refused,
         [](const std::string& v, Scenario* s) { return ParseRejectList(v, &s->faults); },
         [](const Scenario& s) { return FormatRejectList(s.faults); },
         [](const Scenario& a, const Scenario& b) {
             return a.faults.rejectDataAt == b.faults.rejectDataAt;
         }},
        WordField("info_status", "3", &Scenario::infoStatus),
        WordField("stop_status", "0x5", &Scenario::stopStatus),
        Field<std::optional<std::uint32_t>>(
            "set_returned", "a number of bytes from 0 to 7", "0", &Scenario::setReturned,
            [](const std::string& v, std::optional<std::uint32_t>* value) {
                std::uint32_t bytes = 0;
                if (!ParseDecimal(v, kMaxSetReturned, &bytes)) return false;
                *value = bytes;
                return true;
            },
            [](const std::optional<std::uint32_t>& value) -> std::optional<std::string> {
                // Zero is a real setting and is written as "0"; only an unset value leaves the key
                // out.
                if (!value) return std::nullopt;
                return std::to_string(*value);
            }),
        Field<SetRequests>(
            "set_unwritten", "a comma-separated list of start, data, stop, each at most once",
            "start,data,stop", &Scenario::setUnwritten, ParseSetRequests, FormatSetRequests),
        Field<std::optional<std::uint32_t>>(
            "reload", "a number of seconds or never", "never", &Scenario::reloadSeconds,
            [](const std::string& v, std::optional<std::uint32_t>* value) {
                // Stored as an empty optional. The formatter writes it out as "never" instead of
                // dropping the key, since a missing key would read back as the member's default.
                if (v == "never") {
                    value->reset();
                    return true;
                }
                std::uint32_t seconds = 0;
                if (!ParseDecimal(v, 0xFFFFFFFFu, &seconds)) return false;
                *value = seconds;
                return true;
            },
            [](const std::optional<std::uint32_t>& value) {
                return value ? std::to_string(*value) : std::string("never");
            }),
        DecimalField("problem", "a decimal number", "22", &Scenario::problem, 0, 0xFFFFFFFFu),
        ChoiceField<bool>("lumivox", "0 or 1", "1", &Scenario::lumivox,
                          {{"0", false}, {"1", true}}),
        DecimalField("latency_us", "a number of microseconds up to 10000000", "250",
                     &Scenario::latencyUs, 0, kMaxLatencyUs),
        ChoiceField<ClockMode>("clock", "virtual or real", "real", &Scenario::clock,
                               {{"virtual", ClockMode::Virtual}, {"real", ClockMode::Real}},
                               WithReplay::Allowed),
        TextField("state", "a file path", "/tmp/a=b.txt", &Scenario::statePath),
        TextField("trace", "a file path", "C:\\x y\\t.jsonl", &Scenario::tracePath),
        LockField(),
        TextField("replay", "a file path", "runs/recorded.jsonl", &Scenario::replayPath,
                  WithReplay::Allowed),
    };
    return keys;
}

bool Scenario::operator==(const Scenario& other) const {
    // Goes through the table so that equality covers just what the scenario text can express.
    for (const ScenarioKey& key : ScenarioKeys())
        if (!key.same(*this, other)) return false;
    return true;
}

namespace {

// Gives a pointer into the static table, or null for an unknown name. Names match exactly, case
// included.
const ScenarioKey* FindKey(const std::string& name) {
    for (const ScenarioKey& key : ScenarioKeys())
        if (name == key.name) return &key;
    return nullptr;
}

}  // namespace

// Starts from a default Scenario, so keys not given keep their defaults. On failure *scenario may
// already hold the pairs read before the bad one and should not be used.
bool ParseScenario(const std::string& text, Scenario* scenario, std::string* error) {
    *scenario = Scenario();
    // Serves two checks: a key given twice, and the keys that may not go with a replay.
    std::set<std::string> seen;
    for (const std::string& pair : Split(text, ';')) {
        if (Trim(pair).empty()) continue;  // tolerate ";;" and a trailing ';'
        // Only the first equals sign splits the pair, so "state=/tmp/a=b.txt" keeps "/tmp/a=b.txt"
        // as its value. A semicolon cannot be part of a value, because the text is cut at
        // semicolons first.
        std::size_t equals = pair.find('=');
        // Without an equals sign this takes the whole pair, which the error message below then
        // shows as the key.
        std::string key = Trim(pair.substr(0, equals));
        if (equals == std::string::npos) {
            *error = "TAVRIN_EMU: key '" + key + "' has no value (expected key=value)";
            return false;
        }
        std::string value = Trim(pair.substr(equals + 1));
        const ScenarioKey* row = FindKey(key);
        if (row == nullptr) {
            *error = "TAVRIN_EMU: unknown key '" + key + "'";
            return false;
        }
        if (!seen.insert(key).second) {
            *error = "TAVRIN_EMU: key '" + key + "' is given more than once";
            return false;
        }
        if (!row->parse(value, scenario)) {
            *error = "TAVRIN_EMU: key '" + key + "': '" + value + "' is not " + row->expected;
            return false;
        }
    }
    // Checked after all pairs are read, so the order does not matter: "replay=x;filters=2" and
    // "filters=2;replay=x" are refused alike.
    if (seen.count("replay") != 0) {
        for (const std::string& key : seen) {
            // FindKey cannot give null here, as only names found in the table get into seen. The
            // replay key itself is marked Allowed and passes.
            if (FindKey(key)->withReplay == WithReplay::Allowed) continue;
            *error = "TAVRIN_EMU: key 'replay' does not mix with key '" + key +
                     "' (the recording is the device; only clock and lock may go with it)";
            return false;
        }
    }
    return true;
}

std::string FormatScenario(const Scenario& s) {
    // A replay takes its device from the recording: only the keys that may go
    // with it are written.
    const bool replay = !s.replayPath.empty();
    std::string text;
    for (const ScenarioKey& key : ScenarioKeys()) {
        if (replay && key.withReplay != WithReplay::Allowed) continue;
        // A value equal to the default is written too; a key is missing only when its formatter
        // returns nullopt, as for an empty path or an empty fault list.
        const std::optional<std::string> value = key.format(s);
        if (!value) continue;
        text += (text.empty() ? "" : ";") + std::string(key.name) + "=" + *value;
    }
    return text;
}

}  // namespace tavrin
