// The one JSON-lines format for what the program asks the device side and
// what comes back. The emulator's request trace, a recording made with
// TAVRIN_RECORD and the replay all read and write it through this file.
//
// Every line is one JSON object for one call, in the order the calls were
// made. "op" names the call; its other fields are either the call's key (what
// the program asked: a replay checks these) or its answer (what came back: a
// replay hands these back). "us" (the microseconds the call took) ends every
// line of a recording; the emulator's trace leaves it out. Byte strings are
// lowercase hex, control codes "0x%08X" strings, every other number decimal.
//
//   op              key fields                         answer fields
//   open            path                               ok
//   close           path
//   ioctl           path code in out_size              ok error returned out [area]
//   error_text      error                              text
//   interfaces      guid                               ok set
//   interface       set index                          step path
//   interfaces_end  set
//   walk            guid                               ok walk
//   device          walk index                         ok dev_inst
//   hardware_ids    walk dev_inst size                 ids
//   node_status     walk dev_inst                      ok status problem
//   walk_end        walk
//   processes                                          lumivox
//   sleep           ms
//
// open/close/ioctl/error_text: the kernel I/O of the two drivers. "path" of a
// close or an ioctl is the path the handle was opened with ("" for a handle
// that was never opened). "out" holds the reply bytes of a request that
// succeeded: exactly the first min("returned", "out_size") bytes of the reply
// area, none for a request that failed; "error" is the error code of one
// that failed. "area", only where the driver changed the reply area past the
// bytes it reported (a kernel-streaming SET may write its words and report
// fewer bytes, or none), is the area as the call left it, from its start to
// the last byte it changed: the words the program reads. It begins with
// "out"; a replay hands it back in place of "out".
// interfaces..walk_end: the device database. "set" and "walk" number the
// interface sets and device walks opened, from 1; "step" is ok, enum_failed,
// size_failed, alloc_failed or detail_failed; "ids" is null when the
// hardware-ID buffer was left as it was, otherwise the bytes written into it
// from its start.
// processes: only whether the media player was running, never the names of
// the user's programs.
// sleep: the clock's waits, in milliseconds asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/device_db.h"
#include "platform/kernel_io.h"

namespace tavrin {
namespace rec {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// The longest "us" a recording may hold: one hour. The program's longest
// wait is 5 seconds and the emulator delays a request 10 seconds at most; a
// driver that holds one request for an hour has hung, and a replay in real
// time must never be held for days by one edited line. It also keeps every
// time far below 2^63 microseconds, where a wait's length would wrap.
constexpr std::uint64_t kMaxCallMicroseconds = 3600ull * 1000 * 1000;

// One line of text, no line end. Text that is not valid UTF-8 is written
// with U+FFFD in place of the bad bytes, so a path never breaks a line.
std::string LineText(const Json& line);

std::string HexBytes(const std::uint8_t* bytes, std::size_t size);
std::string CodeText(std::uint32_t code);  // "0x%08X"
std::string GuidText(const Guid& guid);    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
const char* StepText(InterfaceStep step);

// The key of each call: what the program asked.
Json OpenKey(const std::string& path);
Json CloseKey(const std::string& path);
Json IoctlKey(const std::string& path, std::uint32_t code, const std::uint8_t* input,
              std::size_t inputSize, std::uint32_t outputSize);
Json ErrorTextKey(std::uint32_t error);
Json InterfacesKey(const Guid& cls);
Json InterfaceKey(std::uint32_t set, std::uint32_t index);
Json InterfacesEndKey(std::uint32_t set);
Json WalkKey(const Guid& cls);
Json DeviceKey(std::uint32_t walk, std::uint32_t index);
Json HardwareIdsKey(std::uint32_t walk, std::uint32_t devInst, std::uint32_t size);
Json NodeStatusKey(std::uint32_t walk, std::uint32_t devInst);
Json WalkEndKey(std::uint32_t walk);
Json ProcessesKey();
Json SleepKey(std::uint32_t ms);

// The whole line of an ioctl: its key (IoctlKey, taken before the call, as
// the program may pass one area as both input and output) and its answer as
// the program received it. `output` is the reply area after the call, of
// `outputSize` bytes (or null); "out" is its first min(returned, outputSize)
// bytes when the request succeeded, none when it failed. `changed` is how far
// from its start the call changed the area (ChangedExtent): when that passes
// the bytes in "out", those first `changed` bytes are the line's "area". The
// emulator's trace and the recorder both write their lines through this.
Json IoctlLine(Json key, const IoResult& result, const std::uint8_t* output,
               std::uint32_t outputSize, std::uint32_t changed);

// How far from its start a call changed an area of `size` bytes: one past
// the last byte where `before` and `after` differ, 0 where none does.
std::uint32_t ChangedExtent(const std::uint8_t* before, const std::uint8_t* after,
                            std::uint32_t size);

// What the reader takes for a recording. A run writes lines of a few hundred
// bytes (the longest, a 512-byte chunk with its request, about 1.3 KB) and
// objects of one level; a whole upgrade of the carried image in 64-byte
// chunks records about 1 MB.
constexpr std::size_t kMaxRecordingBytes = std::size_t{256} << 20;    // the whole file
constexpr std::size_t kMaxRecordingLineBytes = std::size_t{1} << 20;  // a line, its end left out
constexpr int kMaxRecordingNesting = 4;  // arrays and objects inside one another

// One call read back from a recording, checked against the table above.
struct RecordedCall {
    std::size_t lineNumber = 0;  // from 1
    Json line;                   // hex in lowercase, codes as CodeText gives them
};

// Where one call's line lies in the text of a recording. Kept instead of the
// call itself while a replay runs: a line costs its bytes and this, not the
// several times its size that a parsed object takes.
struct CallLine {
    std::size_t begin = 0;       // offset of the line in the text
    std::size_t size = 0;        // its length, line end left out
    std::size_t lineNumber = 0;  // from 1
};

struct RecordingIndex {
    std::vector<CallLine> calls;
    // The number of a last line cut short (its writer was killed, or its disk
    // filled, in the middle of it), which is left out; 0 when the recording
    // ends with a whole line.
    std::size_t cutLine = 0;
};

// Checks every line of `text` (blank lines are skipped) and notes where each
// call lies. False, with *error naming the line and what is wrong with it, for
// anything that is not a line of the table above, a line longer than
// kMaxRecordingLineBytes or one nesting deeper than kMaxRecordingNesting
// (refused before it is parsed). A last line without its line end that is not
// JSON is the cut a killed writer or a full disk leaves: the recording is
// then read up to the line before it. Never throws.
bool IndexRecording(const std::string& text, RecordingIndex* index, std::string* error);

// The call on a line that IndexRecording accepted in `text`.
Json ParseCall(const std::string& text, const CallLine& call);

// Reads a whole recording into calls, as IndexRecording checks it. *cutLine,
// when given, receives the index's cutLine.
bool ReadRecording(const std::string& text, std::vector<RecordedCall>* calls, std::string* error,
                   std::size_t* cutLine = nullptr);

// Field access for a call that ReadRecording accepted.
std::uint32_t Number(const Json& line, const char* field);
Bytes HexField(const Json& line, const char* field);

// True when the key fields of `recorded` and `asked` agree. Otherwise false,
// with *difference saying what differs: for a byte string, the offset of the
// first differing byte with the bytes around it on both sides.
bool SameKey(const Json& recorded, const Json& asked, std::string* difference);

// The key of a call, byte strings shown by their length, for messages.
// Texts are shown cut and with their control bytes as \xNN, so a message
// stays short and keeps its own line breaks.
std::string Describe(const Json& line);

// `text` for a message: control bytes as \xNN, cut after `limit` bytes.
std::string Shown(const std::string& text, std::size_t limit = 80);

}  // namespace rec
}  // namespace tavrin
