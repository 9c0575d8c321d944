// Replay of a recording: the device side answers every call from the
// recording, in order, and checks that each call the program makes is the
// one recorded (operation, path, control code, input bytes, reply size and
// the other key fields of record/recording_format.h, the length of every
// wait included).
//
// At the first difference the replay keeps a message naming the call and
// fails every later call at once, so that the program winds down by its own
// failure paths; the composition root then ends the run with a status of its
// own. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/device_db.h"
#include "platform/kernel_io.h"
#include "platform/process.h"
#include "record/recording_format.h"

namespace tavrin {

class Replay {
  public:
    // `text` is the recording, `index` where its calls lie (IndexRecording).
    // How sleeps and requests take time: at once (`realTime` false, time
    // moved on `clock` by the sleep's length) or as long as they took when
    // recorded.
    Replay(std::string text, rec::RecordingIndex index, Clock& clock, bool realTime);
    ~Replay();
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    // Reads the recording at `path` (UTF-8). Null, with *error saying why (in
    // a line, the recording's own text cut short), when it is not a regular
    // file, is larger than rec::kMaxRecordingBytes, cannot be read, is not a
    // recording or holds no calls.
    static std::unique_ptr<Replay> FromFile(const std::string& path, Clock& clock, bool realTime,
                                            std::string* error);

    KernelIo& io();
    DeviceDatabase& devices();
    ProcessList& processes();
    Clock& clock();

    // Where the recording was cut short, for the start of a run: empty when
    // it ends with a whole line.
    std::string CutNote() const;

    // After the run: true when every call matched and none is left over;
    // otherwise false with *message naming the first difference.
    bool Finish(std::string* message);

    // The first difference so far, if any.
    std::optional<std::string> Difference();

    // Calls answered so far.
    std::size_t CallsAnswered();

    // Takes the next recorded call for `asked`. Empty after a difference (the
    // call is then to fail at once). Used by the replay's roles.
    std::optional<rec::Json> Next(const rec::Json& asked);
    void TakeTime(const rec::Json& recorded);

  private:
    class Io;
    class Devices;
    class Processes;
    class ReplayClock;

    const std::string text_;
    const rec::RecordingIndex index_;
    Clock& baseClock_;
    const bool realTime_;
    std::mutex mutex_;
    std::size_t next_ = 0;
    std::optional<std::string> difference_;
    std::unique_ptr<Io> io_;
    std::unique_ptr<Devices> devices_;
    std::unique_ptr<Processes> processes_;
    std::unique_ptr<ReplayClock> clock_;
};

}  // namespace tavrin
