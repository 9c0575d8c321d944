#include "emulator/scenario.h"

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace tavrin {

bool FaultPlan::operator==(const FaultPlan& o) const {
    return info == o.info && start == o.start && stop == o.stop && abort == o.abort &&
           infoAt == o.infoAt && startAt == o.startAt && dataAt == o.dataAt &&
           rejectDataAt == o.rejectDataAt;
}

bool Scenario::operator==(const Scenario& o) const {
    return transport == o.transport && product == o.product && firmware == o.firmware &&
           filters == o.filters && otherFilters == o.otherFilters && notReady == o.notReady &&
           readyStatus == o.readyStatus && chunk == o.chunk && faults == o.faults &&
           infoStatus == o.infoStatus && stopStatus == o.stopStatus &&
           reloadSeconds == o.reloadSeconds && problem == o.problem && lumivox == o.lumivox &&
           latencyUs == o.latencyUs && clock == o.clock && statePath == o.statePath &&
           tracePath == o.tracePath && lock == o.lock && replayPath == o.replayPath;
}

const char* const kKeysBesideReplay[2] = {"clock", "lock"};

namespace {

constexpr std::uint32_t kMaxOtherFilters = 16;
constexpr std::uint32_t kMaxLatencyUs = 10000000;  // a request never takes more than 10 s

std::string Trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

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

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 to `maxDigits` hex digits, with or without a leading 0x.
bool ParseHex(std::string text, std::size_t maxDigits, std::uint32_t* value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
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
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseHex(text, 8, value);
    return ParseDecimal(text, 0xFFFFFFFFu, value);
}

// "name@K" with K >= 1.
bool ParseNumbered(const std::string& item, const std::string& name, std::uint32_t* number) {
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
        std::size_t equals = item.find('=');
        if (equals == std::string::npos) return false;
        std::uint32_t k = 0;
        std::uint32_t status = 0;
        if (!ParseNumbered(Trim(item.substr(0, equals)), "data", &k)) return false;
        if (!ParseWord(Trim(item.substr(equals + 1)), &status) || status == 0) return false;
        if (!faults->rejectDataAt.emplace(k, status).second) return false;
    }
    return true;
}

template <typename T>
bool ParseChoice(const std::string& text, std::initializer_list<std::pair<const char*, T>> choices,
                 T* value) {
    for (const auto& choice : choices) {
        if (text == choice.first) {
            *value = choice.second;
            return true;
        }
    }
    return false;
}

struct KeyRule {
    const char* key;
    const char* expected;  // for the error message
    std::function<bool(const std::string&, Scenario*)> apply;
};

const std::vector<KeyRule>& KeyRules() {
    static const std::vector<KeyRule> rules = {
        {"transport", "avstream, legacy, both or none",
         [](const std::string& v, Scenario* s) {
             return ParseChoice<EmuTransport>(v,
                                              {{"avstream", EmuTransport::AVStream},
                                               {"legacy", EmuTransport::Legacy},
                                               {"both", EmuTransport::Both},
                                               {"none", EmuTransport::None}},
                                              &s->transport);
         }},
        {"product", "a hex number of 1 to 4 digits",
         [](const std::string& v, Scenario* s) {
             std::uint32_t word = 0;
             if (!ParseHex(v, 4, &word)) return false;
             s->product = static_cast<std::uint16_t>(word);
             return true;
         }},
        {"firmware", "a hex number of 1 to 8 digits",
         [](const std::string& v, Scenario* s) { return ParseHex(v, 8, &s->firmware); }},
        {"filters", "1 or 2",
         [](const std::string& v, Scenario* s) {
             return ParseDecimal(v, 2, &s->filters) && s->filters >= 1;
         }},
        {"other_filters", "a number from 0 to 16",
         [](const std::string& v, Scenario* s) {
             return ParseDecimal(v, kMaxOtherFilters, &s->otherFilters);
         }},
        {"not_ready", "a decimal number",
         [](const std::string& v, Scenario* s) {
             return ParseDecimal(v, 0xFFFFFFFFu, &s->notReady);
         }},
        {"ready_status", "0 or 4",
         [](const std::string& v, Scenario* s) {
             return ParseDecimal(v, 4, &s->readyStatus) &&
                    (s->readyStatus == 0 || s->readyStatus == 4);
         }},
        {"chunk", "a 32-bit number",
         [](const std::string& v, Scenario* s) { return ParseWord(v, &s->chunk); }},
        {"fail",
         "a comma-separated list of info, start, stop, abort, info@K, start@K, data@K (K >= 1), "
         "each at most once",
         [](const std::string& v, Scenario* s) { return ParseFailList(v, &s->faults); }},
        {"reject",
         "a comma-separated list of data@K=S (K >= 1, S a nonzero status), each K at most once",
         [](const std::string& v, Scenario* s) { return ParseRejectList(v, &s->faults); }},
        {"info_status", "a 32-bit number",
         [](const std::string& v, Scenario* s) { return ParseWord(v, &s->infoStatus); }},
        {"stop_status", "a 32-bit number",
         [](const std::string& v, Scenario* s) { return ParseWord(v, &s->stopStatus); }},
        {"reload", "a number of seconds or never",
         [](const std::string& v, Scenario* s) {
             if (v == "never") {
                 s->reloadSeconds.reset();
                 return true;
             }
             std::uint32_t seconds = 0;
             if (!ParseDecimal(v, 0xFFFFFFFFu, &seconds)) return false;
             s->reloadSeconds = seconds;
             return true;
         }},
        {"problem", "a decimal number",
         [](const std::string& v, Scenario* s) {
             return ParseDecimal(v, 0xFFFFFFFFu, &s->problem);
         }},
        {"lumivox", "0 or 1",
         [](const std::string& v, Scenario* s) {
             return ParseChoice<bool>(v, {{"0", false}, {"1", true}}, &s->lumivox);
         }},
        {"latency_us", "a number of microseconds up to 10000000",
         [](const std::string& v, Scenario* s) {
             return ParseDecimal(v, kMaxLatencyUs, &s->latencyUs);
         }},
        {"clock", "virtual or real",
         [](const std::string& v, Scenario* s) {
             return ParseChoice<ClockMode>(
                 v, {{"virtual", ClockMode::Virtual}, {"real", ClockMode::Real}}, &s->clock);
         }},
        {"state", "a file path",
         [](const std::string& v, Scenario* s) {
             s->statePath = v;
             return !v.empty();
         }},
        {"trace", "a file path",
         [](const std::string& v, Scenario* s) {
             s->tracePath = v;
             return !v.empty();
         }},
        {"lock", "a name",
         [](const std::string& v, Scenario* s) {
             s->lock = v;
             return !v.empty();
         }},
        {"replay", "a file path",
         [](const std::string& v, Scenario* s) {
             s->replayPath = v;
             return !v.empty();
         }},
    };
    return rules;
}

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

}  // namespace

bool ParseScenario(const std::string& text, Scenario* scenario, std::string* error) {
    *scenario = Scenario();
    std::set<std::string> seen;
    for (const std::string& pair : Split(text, ';')) {
        if (Trim(pair).empty()) continue;  // tolerate ";;" and a trailing ';'
        std::size_t equals = pair.find('=');
        std::string key = Trim(pair.substr(0, equals));
        if (equals == std::string::npos) {
            *error = "TAVRIN_EMU: key '" + key + "' has no value (expected key=value)";
            return false;
        }
        std::string value = Trim(pair.substr(equals + 1));
        const KeyRule* rule = nullptr;
        for (const KeyRule& candidate : KeyRules())
            if (key == candidate.key) rule = &candidate;
        if (rule == nullptr) {
            *error = "TAVRIN_EMU: unknown key '" + key + "'";
            return false;
        }
        if (!seen.insert(key).second) {
            *error = "TAVRIN_EMU: key '" + key + "' is given more than once";
            return false;
        }
        if (!rule->apply(value, scenario)) {
            *error = "TAVRIN_EMU: key '" + key + "': '" + value + "' is not " + rule->expected;
            return false;
        }
    }
    if (seen.count("replay") != 0) {
        for (const std::string& key : seen) {
            if (key == "replay") continue;
            bool allowed = false;
            for (const char* beside : kKeysBesideReplay) allowed = allowed || key == beside;
            if (!allowed) {
                *error = "TAVRIN_EMU: key 'replay' does not mix with key '" + key +
                         "' (the recording is the device; only clock may go with it)";
                return false;
            }
        }
    }
    return true;
}

std::string FormatScenario(const Scenario& s) {
    static const char* const kTransports[] = {"avstream", "legacy", "both", "none"};
    std::string fail;
    auto addFail = [&fail](const std::string& item) {
        if (!fail.empty()) fail += ',';
        fail += item;
    };
    if (s.faults.info) addFail("info");
    if (s.faults.start) addFail("start");
    if (s.faults.stop) addFail("stop");
    if (s.faults.abort) addFail("abort");
    for (std::uint32_t k : s.faults.infoAt) addFail("info@" + std::to_string(k));
    for (std::uint32_t k : s.faults.startAt) addFail("start@" + std::to_string(k));
    for (std::uint32_t k : s.faults.dataAt) addFail("data@" + std::to_string(k));
    std::string reject;
    for (const auto& entry : s.faults.rejectDataAt) {
        if (!reject.empty()) reject += ',';
        reject += "data@" + std::to_string(entry.first) + "=" + std::to_string(entry.second);
    }

    const char* clock = s.clock == ClockMode::Virtual ? "virtual" : "real";
    if (!s.replayPath.empty()) {
        std::string text = "replay=" + s.replayPath + ";clock=" + clock;
        if (!s.lock.empty()) text += ";lock=" + s.lock;
        return text;
    }

    std::string text = std::string("transport=") + kTransports[static_cast<int>(s.transport)] +
                       ";product=" + Hex(s.product, 4) + ";firmware=" + Hex(s.firmware, 8) +
                       ";filters=" + std::to_string(s.filters) +
                       ";other_filters=" + std::to_string(s.otherFilters) +
                       ";not_ready=" + std::to_string(s.notReady) +
                       ";ready_status=" + std::to_string(s.readyStatus) +
                       ";chunk=" + std::to_string(s.chunk);
    if (!fail.empty()) text += ";fail=" + fail;
    if (!reject.empty()) text += ";reject=" + reject;
    text += ";info_status=" + std::to_string(s.infoStatus) +
            ";stop_status=" + std::to_string(s.stopStatus) + ";reload=" +
            (s.reloadSeconds ? std::to_string(*s.reloadSeconds) : std::string("never")) +
            ";problem=" + std::to_string(s.problem) + ";lumivox=" + (s.lumivox ? "1" : "0") +
            ";latency_us=" + std::to_string(s.latencyUs) +
            ";clock=" + clock;
    if (!s.statePath.empty()) text += ";state=" + s.statePath;
    if (!s.tracePath.empty()) text += ";trace=" + s.tracePath;
    if (!s.lock.empty()) text += ";lock=" + s.lock;
    return text;
}

}  // namespace tavrin
