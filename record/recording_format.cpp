/*
 * Defines the text form of a recording, one JSON object to a line, and reads it back with checks.
 * One table of operations and their fields drives the checking of lines, the comparison of a
 * recorded call with an asked one, and the description of a call in messages. The key functions
 * build the asked part of a line, and the results are added to it afterwards. Reading goes through
 * IndexRecording, which checks the lines and keeps only their positions, and then ParseCall, which
 * parses one line again. Checked fields are brought to the writer's spelling, so that keys can be
 * compared as plain JSON values.
 */
#include "record/recording_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/shown_text.h"

namespace tavrin {
namespace rec {

namespace {

// The forms a field's value can take, as Normalise checks them. Word is an unsigned 32-bit number,
// Code is a control code written as text, and IdsOrNull is a hex string, or null where the call
// changed nothing in its buffer.
enum class Type { Text, Flag, Word, Hex, Code, IdsOrNull, Step };

// One field of a line. `key` decides whether SameKey and Describe look at it; `optional` matters
// to CheckLine only.
struct Field {
    const char* name;
    Type type;
    bool key;               // part of what the program asked
    bool optional = false;  // may be left out (recordings made before it was written)
};

// The order of the fields is the order in which they are checked and compared, so the first one at
// fault is the one a message names.
struct Operation {
    const char* op;
    std::vector<Field> fields;
};

// Built at first use and shared from then on. An op that a key function writes must be listed
// here, or reading refuses the line as unknown. The fields marked as key must be those the key
// function sets, because SameKey passes over a field that one side lacks.
const std::vector<Operation>& Table() {
    static const std::vector<Operation> table = {
        {"open", {{"path", Type::Text, true}, {"ok", Type::Flag, false}}},
        {"close", {{"path", Type::Text, true}}},
        {"ioctl",
         {{"path", Type::Text, true},
          {"code", Type::Code, true},
          {"in", Type::Hex, true},
          {"out_size", Type::Word, true},
          {"ok", Type::Flag, false},
          {"error", Type::Word, false},
          {"returned", Type::Word, false},
          {"out", Type::Hex, false},
          {"area", Type::Hex, false, true}}},
        {"error_text", {{"error", Type::Word, true}, {"text", Type::Text, false}}},
        {"interfaces",
         {{"guid", Type::Text, true}, {"ok", Type::Flag, false}, {"set", Type::Word, false}}},
        {"interface",
         {{"set", Type::Word, true},
          {"index", Type::Word, true},
          {"step", Type::Step, false},
          {"path", Type::Text, false}}},
        {"interfaces_end", {{"set", Type::Word, true}}},
        {"walk", {{"guid", Type::Text, true}, {"ok", Type::Flag, false}, {"walk", Type::Word, false}}},
        {"device",
         {{"walk", Type::Word, true},
          {"index", Type::Word, true},
          {"ok", Type::Flag, false},
          {"dev_inst", Type::Word, false}}},
        {"hardware_ids",
         {{"walk", Type::Word, true},
          {"dev_inst", Type::Word, true},
          {"size", Type::Word, true},
          {"ids", Type::IdsOrNull, false}}},
        {"node_status",
         {{"walk", Type::Word, true},
          {"dev_inst", Type::Word, true},
          {"ok", Type::Flag, false},
          {"status", Type::Word, false},
          {"problem", Type::Word, false}}},
        {"walk_end", {{"walk", Type::Word, true}}},
        {"processes", {{"lumivox", Type::Flag, false}}},
        {"sleep", {{"ms", Type::Word, true}}},
    };
    return table;
}

// The pointer leads into the static table and stays valid for the whole run; null means the op is
// not known.
const Operation* Find(const std::string& op) {
    for (const Operation& operation : Table())
        if (op == operation.op) return &operation;
    return nullptr;
}

// An odd length is refused before *bytes is touched. A bad digit is found on the way, so *bytes
// then holds the pairs decoded before it. "2f00" gives the two bytes 0x2F and 0x00.
bool DecodeHex(const std::string& text, Bytes* bytes) {
    if (text.size() % 2 != 0) return false;
    bytes->clear();
    bytes->reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes->push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return true;
}

// Takes 0x and one to eight digits, so "0x2f0003" gives 0x002F0003. The limit of 10 characters
// means that no digit is shifted out of the 32 bits, and the minimum of 3 makes the look at the
// first two characters valid. *code is set on success only.
bool ParseCode(const std::string& text, std::uint32_t* code) {
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    std::uint32_t value = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) return false;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    *code = value;
    return true;
}

// The type is tested first, since get would throw on a string. A parsed -1 or 1.0 is not an
// unsigned number and is refused.
bool IsWord(const Json& value) {
    return value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFFFFFFu;
}

// Compares with StepText, so reader and writer share one spelling. A step added to the enumeration
// must be added to this list too, or its lines are refused.
bool IsStep(const std::string& text) {
    for (InterfaceStep step : {InterfaceStep::Ok, InterfaceStep::EnumFailed,
                               InterfaceStep::SizeFailed, InterfaceStep::AllocFailed,
                               InterfaceStep::DetailFailed})
        if (text == StepText(step)) return true;
    return false;
}

// Checks one field and brings it to the form the writer gives it.
bool Normalise(const Field& field, Json* value, std::string* why) {
    // Only codes and hex strings are rewritten: "0X2f0003" becomes "0x002F0003", and hex comes out
    // in lower case. SameKey compares the values as they stand and would otherwise report a
    // difference that is one of spelling only.
    switch (field.type) {
        case Type::Text:
            if (value->is_string()) return true;
            *why = "is not a string";
            return false;
        case Type::Flag:
            if (value->is_boolean()) return true;
            *why = "is not true or false";
            return false;
        case Type::Word:
            if (IsWord(*value)) return true;
            *why = "is not a number from 0 to 4294967295";
            return false;
        case Type::Code: {
            std::uint32_t code = 0;
            if (value->is_string() && ParseCode(value->get<std::string>(), &code)) {
                *value = CodeText(code);
                return true;
            }
            *why = "is not a control code such as \"0x002F0003\"";
            return false;
        }
        case Type::IdsOrNull:
            // Null is complete as it is; anything else must pass as a hex string.
            if (value->is_null()) return true;
            [[fallthrough]];
        case Type::Hex: {
            Bytes bytes;
            if (value->is_string() && DecodeHex(value->get<std::string>(), &bytes)) {
                *value = HexBytes(bytes.data(), bytes.size());
                return true;
            }
            *why = "is not a string of hex byte pairs";
            return false;
        }
        case Type::Step:
            if (value->is_string() && IsStep(value->get<std::string>())) return true;
            *why = "is not ok, enum_failed, size_failed, alloc_failed or detail_failed";
            return false;
    }
    return false;
}

// Rules between fields that a replay relies on to stay inside the caller's
// areas and to hand back only bytes that were recorded.
bool Consistent(const std::string& op, const Json& line, std::string* why) {
    // Runs after every required field has passed Normalise: the look-ups and get calls below rely
    // on the fields being there with the right type.
    if (op == "ioctl") {
        // Two hex digits make one byte.
        const std::uint64_t outBytes = line["out"].get<std::string>().size() / 2;
        const std::uint64_t outSize = line["out_size"].get<std::uint64_t>();
        if (outBytes > outSize) {
            *why = "\"out\" holds more bytes than \"out_size\"";
            return false;
        }
        // A failed request may have no reply bytes. One that succeeded must have the smaller of
        // "returned" and "out_size": with an "out_size" of 8, a "returned" of 4 calls for 4 bytes
        // and one of 12 calls for 8.
        if (!line["ok"].get<bool>()) {
            if (outBytes != 0) {
                *why = "a failed request has reply bytes";
                return false;
            }
        } else if (outBytes != std::min(line["returned"].get<std::uint64_t>(), outSize)) {
            *why = "\"out\" holds " + std::to_string(outBytes) +
                   " bytes where \"returned\" and \"out_size\" call for " +
                   std::to_string(std::min(line["returned"].get<std::uint64_t>(), outSize));
            return false;
        }
        const auto area = line.find("area");
        // The writer leaves "area" out when the driver changed nothing past the bytes in "out".
        if (area != line.end()) {
            const std::string& text = area->get<std::string>();
            if (text.size() / 2 > outSize) {
                *why = "\"area\" holds more bytes than \"out_size\"";
                return false;
            }
            const std::string& out = line["out"].get<std::string>();
            // Both texts are in the writer's lower case by now, so a common beginning of the texts
            // is a common beginning of the bytes. An "area" shorter than "out" is refused first.
            if (text.size() < out.size() || text.compare(0, out.size(), out) != 0) {
                *why = "\"area\" does not begin with the bytes of \"out\"";
                return false;
            }
        }
    }
    // A null "ids" has no length to check.
    if (op == "hardware_ids" && line["ids"].is_string() &&
        line["ids"].get<std::string>().size() / 2 > line["size"].get<std::uint64_t>()) {
        *why = "\"ids\" holds more bytes than \"size\"";
        return false;
    }
    return true;
}

// Shows the bytes around `at` for a message. For at = 20 in 64 bytes it starts with "@12:", shows
// bytes 12 to 28 with byte 20 in brackets, and has ".." at both ends for what is left out.
std::string Window(const Bytes& bytes, std::size_t at) {
    constexpr std::size_t kBefore = 8;
    constexpr std::size_t kAfter = 8;
    // The test keeps the unsigned subtraction from wrapping when `at` is among the first bytes.
    const std::size_t first = at > kBefore ? at - kBefore : 0;
    const std::size_t end = std::min(bytes.size(), at + kAfter + 1);
    char head[32];
    std::snprintf(head, sizeof head, "@%zu:", first);
    std::string out = head;
    if (first > 0) out += " ..";
    for (std::size_t i = first; i < end; ++i) {
        char byte[8];
        std::snprintf(byte, sizeof byte, i == at ? " [%02x]" : " %02x", bytes[i]);
        out += byte;
    }
    // `at` equals the size when these bytes ran out before a difference was found, so the mark
    // shows where the shorter side ends.
    if (at >= bytes.size()) out += " [end]";
    if (end < bytes.size()) out += " ..";
    return out;
}

}  // namespace

// Writes without indentation, and JSON escapes line breaks inside strings, so the text holds no
// raw newline; IndexRecording depends on that to split lines. Bytes that are not valid UTF-8
// become the replacement character, where the default handler would throw.
std::string LineText(const Json& line) {
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reads nothing when size is 0, so a null pointer is fine then; IoctlKey and IoctlLine make use of
// that.
std::string HexBytes(const std::uint8_t* bytes, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

// Pads to eight upper-case digits, so 0x2F0003 gives "0x002F0003"; this is the one spelling that
// keys are compared in.
std::string CodeText(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// The text is 38 characters with its braces, so it fits the buffer. The first two bytes of data4
// form the fourth group and the other six the last.
std::string GuidText(const Guid& g) {
    char text[48];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1],
                  g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

// These words are part of the file format: changing one makes IsStep refuse recordings that hold
// the old word.
const char* StepText(InterfaceStep step) {
    switch (step) {
        case InterfaceStep::Ok:
            return "ok";
        case InterfaceStep::EnumFailed:
            return "enum_failed";
        case InterfaceStep::SizeFailed:
            return "size_failed";
        case InterfaceStep::AllocFailed:
            return "alloc_failed";
        case InterfaceStep::DetailFailed:
            return "detail_failed";
    }
    // Reached only by a value outside the enumeration, which is written as a failure and not as
    // "ok".
    return "enum_failed";
}

namespace {

// A text as it reads back from a line: the replay compares what the program
// asks in the form the recording could hold it.
std::string Storable(const std::string& text) {
    // Plain ASCII comes back unchanged and skips the round trip. Any other text is written and
    // parsed again: a lone byte 0xFF turns into the replacement character, just as it did in the
    // recorded line, and the two can be equal.
    for (unsigned char c : text)
        if (c >= 0x80) return Json::parse(LineText(Json(text))).get<std::string>();
    return text;
}

// Starts a line with its op; the key functions add the fields that the table marks as key.
Json Op(const char* op) {
    Json line;
    line["op"] = op;
    return line;
}

}  // namespace

Json OpenKey(const std::string& path) {
    Json line = Op("open");
    line["path"] = Storable(path);
    return line;
}

Json CloseKey(const std::string& path) {
    Json line = Op("close");
    line["path"] = Storable(path);
    return line;
}

// Only the request goes into the key. The size of the reply area belongs to it, because it limits
// how much of a reply can come back.
Json IoctlKey(const std::string& path, std::uint32_t code, const std::uint8_t* input,
              std::size_t inputSize, std::uint32_t outputSize) {
    Json line = Op("ioctl");
    line["path"] = Storable(path);
    line["code"] = CodeText(code);
    line["in"] = HexBytes(input, inputSize);
    line["out_size"] = outputSize;
    return line;
}

Json ErrorTextKey(std::uint32_t error) {
    Json line = Op("error_text");
    line["error"] = error;
    return line;
}

// The set's number is not part of this key: it is an answer, which later "interface" lines then
// use as part of theirs.
Json InterfacesKey(const Guid& cls) {
    Json line = Op("interfaces");
    line["guid"] = GuidText(cls);
    return line;
}

Json InterfaceKey(std::uint32_t set, std::uint32_t index) {
    Json line = Op("interface");
    line["set"] = set;
    line["index"] = index;
    return line;
}

Json InterfacesEndKey(std::uint32_t set) {
    Json line = Op("interfaces_end");
    line["set"] = set;
    return line;
}

Json WalkKey(const Guid& cls) {
    Json line = Op("walk");
    line["guid"] = GuidText(cls);
    return line;
}

Json DeviceKey(std::uint32_t walk, std::uint32_t index) {
    Json line = Op("device");
    line["walk"] = walk;
    line["index"] = index;
    return line;
}

// `size` is also the bound that Consistent holds "ids" to when the line is read.
Json HardwareIdsKey(std::uint32_t walk, std::uint32_t devInst, std::uint32_t size) {
    Json line = Op("hardware_ids");
    line["walk"] = walk;
    line["dev_inst"] = devInst;
    line["size"] = size;
    return line;
}

Json NodeStatusKey(std::uint32_t walk, std::uint32_t devInst) {
    Json line = Op("node_status");
    line["walk"] = walk;
    line["dev_inst"] = devInst;
    return line;
}

Json WalkEndKey(std::uint32_t walk) {
    Json line = Op("walk_end");
    line["walk"] = walk;
    return line;
}

// Has no key fields besides the op, so any two of these calls match in SameKey.
Json ProcessesKey() {
    return Op("processes");
}

Json SleepKey(std::uint32_t ms) {
    Json line = Op("sleep");
    line["ms"] = ms;
    return line;
}

// Completes a key from IoctlKey with the results. `output` may be null, and both byte counts are
// then 0.
Json IoctlLine(Json key, const IoResult& result, const std::uint8_t* output,
               std::uint32_t outputSize, std::uint32_t changed) {
    // Should a back end say it returned more than the area holds, the program
    // still received no more than the area.
    const std::uint32_t received =
        result.ok && output != nullptr ? std::min(result.bytesReturned, outputSize) : 0;
    key["ok"] = result.ok;
    key["error"] = result.error;
    // Kept as reported, even above outputSize; Consistent takes the smaller of the two when it
    // checks "out".
    key["returned"] = result.bytesReturned;
    key["out"] = HexBytes(output, received);
    // The words the program reads where the driver wrote more than it
    // reported; a line of a reply written as reported stays as it was.
    const std::uint32_t area = output != nullptr ? std::min(changed, outputSize) : 0;
    // With 4 bytes returned and 12 changed in an area of 16, "out" gets 4 bytes and "area" 12, the
    // first 4 being the same. A failed request has an empty "out" but can still have an "area", if
    // the driver changed something.
    if (area > received) key["area"] = HexBytes(output, area);
    return key;
}

// Searches from the end, so the first difference met is the last in the area: changes at bytes 0
// and 11 of 16 give 12. Both areas must hold `size` bytes; with a size of 0 neither is read.
std::uint32_t ChangedExtent(const std::uint8_t* before, const std::uint8_t* after,
                            std::uint32_t size) {
    for (std::uint32_t end = size; end > 0; --end)
        if (before[end - 1] != after[end - 1]) return end;
    return 0;
}

namespace {

// How deep arrays and objects nest in `text`, counted without parsing it, so
// that a line built to exhaust the stack is refused before anything recurses
// into it. False as soon as the depth passes `limit`.
bool NestsWithin(const char* text, std::size_t size, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string. A backslash as the
            // last byte moves i past the end, where the loop stops.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            // May go below 0 in malformed text, which would let more brackets through afterwards.
            // That does no harm, as the parser gives up at the unmatched bracket before it gets to
            // them.
            --depth;
        }
    }
    return true;
}

// NotJson stands apart because it is the one fault that a line cut short at the end of the text
// can be excused for.
enum class LineFault { None, NotJson, Other };

// Checks one line and brings its fields to the writer's form.
LineFault CheckLine(const char* text, std::size_t size, Json* line, std::string* why) {
    // Length and nesting are tested on the raw bytes, before the parser sees the line.
    if (size > kMaxRecordingLineBytes) {
        *why = "longer than " + std::to_string(kMaxRecordingLineBytes) + " bytes";
        return LineFault::Other;
    }
    if (!NestsWithin(text, size, kMaxRecordingNesting)) {
        *why = "nests deeper than " + std::to_string(kMaxRecordingNesting) + " levels";
        return LineFault::Other;
    }
    *line = Json::parse(text, text + size, nullptr, false);
    // The parse runs with exceptions off, so malformed text comes back as a discarded value.
    if (line->is_discarded()) {
        *why = "not a JSON object (cut short or malformed)";
        return LineFault::NotJson;
    }
    if (!line->is_object()) {
        *why = "not a JSON object";
        return LineFault::Other;
    }
    const auto op = line->find("op");
    if (op == line->end() || !op->is_string()) {
        *why = "no \"op\" string";
        return LineFault::Other;
    }
    const Operation* operation = Find(op->get<std::string>());
    if (operation == nullptr) {
        *why = "unknown op \"" + Shown(op->get<std::string>(), 40) + "\"";
        return LineFault::Other;
    }
    // Goes by the table, not by the line: a field the table does not list passes unnoticed and
    // stays in the line.
    for (const Field& field : operation->fields) {
        const auto value = line->find(field.name);
        if (value == line->end() && field.optional) continue;
        if (value == line->end()) {
            *why = std::string("op \"") + operation->op + "\" lacks \"" + field.name + "\"";
            return LineFault::Other;
        }
        std::string fault;
        // Rewrites the value inside *line, so the caller gets the writer's spelling.
        if (!Normalise(field, &*value, &fault)) {
            *why = std::string("\"") + field.name + "\" " + fault;
            return LineFault::Other;
        }
    }
    // The time may be missing; when present it must be a whole number within the limit.
    const auto us = line->find("us");
    if (us != line->end() && !us->is_number_unsigned()) {
        *why = "\"us\" is not a whole number of 0 or more";
        return LineFault::Other;
    }
    if (us != line->end() && us->get<std::uint64_t>() > kMaxCallMicroseconds) {
        *why = "\"us\" is longer than any call takes (at most " +
               std::to_string(kMaxCallMicroseconds) + ", one hour)";
        return LineFault::Other;
    }
    // Comes last because it relies on the types checked above.
    return Consistent(operation->op, *line, why) ? LineFault::None : LineFault::Other;
}

}  // namespace

// On failure *error names the first bad line and the index is left empty. A last line that was cut
// short is not a failure: its number goes to cutLine, where 0 means none, as lines count from 1.
bool IndexRecording(const std::string& text, RecordingIndex* index, std::string* error) {
    index->calls.clear();
    index->cutLine = 0;
    std::size_t lineNumber = 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const void* found = std::memchr(text.data() + begin, '\n', text.size() - begin);
        const std::size_t end =
            found != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                : text.size();
        const bool whole = found != nullptr;
        CallLine call;
        call.begin = begin;
        call.size = end - begin;
        // Blank lines are counted as well, so the number agrees with what an editor shows.
        call.lineNumber = ++lineNumber;
        // After a last line without a newline this lies past the end of the text, which ends the
        // loop.
        begin = end + 1;
        // Drops the carriage return of a file saved with Windows line ends.
        if (call.size != 0 && text[call.begin + call.size - 1] == '\r') --call.size;
        bool blank = true;
        // An empty line never enters the loop and so stays blank.
        for (std::size_t i = 0; i < call.size && blank; ++i)
            blank = text[call.begin + i] == ' ' || text[call.begin + i] == '\t';
        if (blank) continue;

        Json line;
        std::string why;
        const LineFault fault = CheckLine(text.data() + call.begin, call.size, &line, &why);
        // A text ending in {"op":"sl with no newline is taken as the trace of a run that stopped
        // while writing, and the calls before it are kept. The same text followed by a newline is
        // an error, while a complete object without a newline counts as a call.
        if (fault == LineFault::NotJson && !whole) {
            index->cutLine = call.lineNumber;
            break;
        }
        if (fault != LineFault::None) {
            *error = "line " + std::to_string(call.lineNumber) + ": " + why;
            index->calls.clear();
            index->cutLine = 0;
            return false;
        }
        // Only the position is kept and the parsed line is dropped, so the index stays small
        // beside the text.
        index->calls.push_back(call);
    }
    return true;
}

// `text` must be the one that was indexed, unchanged, as the call holds only an offset and a size.
// The result of the check is ignored because the line passed it before; it runs again to bring the
// fields to the writer's form.
Json ParseCall(const std::string& text, const CallLine& call) {
    Json line;
    std::string why;
    CheckLine(text.data() + call.begin, call.size, &line, &why);
    return line;
}

// Parses each line twice, once for the index and once for the result. On failure `calls` is empty
// and *cutLine keeps its old value; cutLine may be null.
bool ReadRecording(const std::string& text, std::vector<RecordedCall>* calls, std::string* error,
                   std::size_t* cutLine) {
    calls->clear();
    RecordingIndex index;
    if (!IndexRecording(text, &index, error)) return false;
    calls->reserve(index.calls.size());
    for (const CallLine& call : index.calls)
        calls->push_back(RecordedCall{call.lineNumber, ParseCall(text, call)});
    if (cutLine != nullptr) *cutLine = index.cutLine;
    return true;
}

// A missing field and one that is not an unsigned number both give 0. Word fields were held to 32
// bits when the line was checked, so the cast loses nothing of them.
std::uint32_t Number(const Json& line, const char* field) {
    const auto value = line.find(field);
    if (value == line.end() || !value->is_number_unsigned()) return 0;
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

// Gives no bytes for a missing or null field, so a caller that must tell null from an empty string
// has to look at the line itself.
Bytes HexField(const Json& line, const char* field) {
    Bytes bytes;
    const auto value = line.find(field);
    if (value != line.end() && value->is_string()) DecodeHex(value->get<std::string>(), &bytes);
    return bytes;
}

// Compares what was asked and leaves the results out. Both sides must be in the writer's form, as
// ParseCall and the key functions give it. On a mismatch *difference describes the first field
// that differs in the table's order.
bool SameKey(const Json& recorded, const Json& asked, std::string* difference) {
    const std::string op = recorded.value("op", std::string());
    if (op != asked.value("op", std::string())) {
        *difference = "another operation";
        return false;
    }
    const Operation* operation = Find(op);
    if (operation == nullptr) {
        *difference = "an unknown operation";
        return false;
    }
    for (const Field& field : operation->fields) {
        if (!field.key) continue;
        const auto want = recorded.find(field.name);
        const auto got = asked.find(field.name);
        // A field that either side lacks is passed over, not reported as a difference.
        if (want == recorded.end() || got == asked.end() || *want == *got) continue;
        if (field.type != Type::Hex) {
            *difference = std::string("\"") + field.name + "\": recorded " +
                          Shown(LineText(*want)) + ", asked " + Shown(LineText(*got));
            return false;
        }
        const Bytes a = HexField(recorded, field.name);
        const Bytes b = HexField(asked, field.name);
        // Compares up to the shorter length only. Recorded 01 02 03 04 against asked 01 02 gives
        // 2, and the asked window then closes with "[end]".
        const std::size_t at = static_cast<std::size_t>(
            std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())),
                          b.begin())
                .first -
            a.begin());
        *difference = std::string("\"") + field.name + "\" first differs at byte " +
                      std::to_string(at) + " (recorded " + std::to_string(a.size()) +
                      " bytes, asked " + std::to_string(b.size()) + ")\n    recorded " +
                      Window(a, at) + "\n    asked    " + Window(b, at);
        return false;
    }
    return true;
}

// Gives the op and its key fields, such as "sleep ms=50". A line without an op is shown as "?",
// and an unknown op by its name alone.
std::string Describe(const Json& line) {
    const std::string op = line.value("op", std::string());
    std::string out = op.empty() ? std::string("?") : op;
    const Operation* operation = Find(op);
    if (operation == nullptr) return out;
    for (const Field& field : operation->fields) {
        if (!field.key) continue;
        const auto value = line.find(field.name);
        if (value == line.end()) continue;
        out += std::string(" ") + field.name + "=";
        // Hex input can be long, so only its number of bytes is shown.
        if (field.type == Type::Hex)
            out += "<" + std::to_string(value->get<std::string>().size() / 2) + " bytes>";
        else if (value->is_string())
            out += Shown(value->get<std::string>());
        else
            out += Shown(LineText(*value));
    }
    return out;
}

std::string Shown(const std::string& text, std::size_t limit) {
    // The limit counts bytes before escaping, so the result can be longer. For "aé", 3 bytes, and
    // a limit of 2, the cut would fall inside the second character; it moves back to 1 and gives
    // "a... (3 bytes)".
    std::size_t end = std::min(text.size(), limit);
    // a cut never splits a UTF-8 sequence
    while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    std::string out = EscapedForDisplay(text.substr(0, end), ShownBytes::AllButControls);
    if (end < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace rec
}  // namespace tavrin
