// Recording of a run: decorators around the device-side roles of the
// platform (kernel I/O, the device database, the process list, the clock's
// sleeps) that pass every call through unchanged and write one line per call
// to a file (the format of record/recording_format.h).
//
// Recording never changes an outcome: a file that cannot be opened or written
// is reported once in the diagnostic log and the run goes on unrecorded. A
// path that can never take a recording is refused before the run starts
// (RecordingPathProblem).
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "log/diagnostic_log.h"
#include "record/handle_paths.h"
#include "platform/platform.h"
#include "record/recording_format.h"

namespace tavrin {

// Why `path` can never take a recording, or empty when it can. Refused: an
// existing file that is not a regular file (a FIFO would stall the run, a
// device take the lines elsewhere); a file named as the diagnostic log
// ("Upgrade-*.log", in any case: the log may take that name and delete it at
// exit); a file in a folder that does not exist; the recording being
// replayed, `replayPath`, and the emulator's state and trace files,
// `statePath` and `tracePath` (each empty for none), by any spelling
// (SameFile); last, a file that cannot be made: the file is opened for
// writing as the run will open it, but without emptying it, and removed again
// when the check made it. Paths are UTF-8 on Windows, bytes as they are
// elsewhere.
std::string RecordingPathProblem(const std::string& path, const std::string& replayPath,
                                 const std::string& statePath = std::string(),
                                 const std::string& tracePath = std::string());

// The file a recording goes to. Any thread may write.
class RecordingFile {
  public:
    // Nothing is opened here: the first line written creates or empties
    // `path` (UTF-8 on Windows). A run's first call to the device side comes
    // after it has taken the single-instance lock, so a second copy, which
    // makes none, never touches the running copy's recording. A failure is
    // reported through `log` once.
    RecordingFile(const std::string& path, DiagnosticLog& log);
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Appends `line` with the time the call took and flushes it, so that a
    // run that ends abruptly leaves whole lines.
    void Write(rec::Json line, std::uint64_t microseconds);

  private:
    void ReportOnce(int error);  // called once: no line is tried after it

    const std::string path_;
    DiagnosticLog& log_;
    std::mutex mutex_;
    std::ofstream file_;
    bool opened_ = false;  // the open was tried
    bool failed_ = false;  // no further lines go to the file
};

class RecordingKernelIo : public KernelIo {
  public:
    RecordingKernelIo(KernelIo& inner, RecordingFile& file) : inner_(inner), file_(file) {}

    OsHandle Open(const std::string& path) override;
    void Close(OsHandle handle) override;
    IoResult Control(OsHandle handle, std::uint32_t code, const void* input,
                     std::uint32_t inputSize, void* output, std::uint32_t outputSize) override;
    std::string ErrorText(std::uint32_t error) override;

  private:
    KernelIo& inner_;
    RecordingFile& file_;
    HandlePaths paths_;
};

class RecordingDeviceDatabase : public DeviceDatabase {
  public:
    RecordingDeviceDatabase(DeviceDatabase& inner, RecordingFile& file)
        : inner_(inner), file_(file) {}

    std::unique_ptr<InterfaceSet> OpenInterfaces(const Guid& cls) override;
    std::unique_ptr<DeviceWalk> OpenDeviceWalk(const Guid& cls) override;

  private:
    DeviceDatabase& inner_;
    RecordingFile& file_;
    std::mutex mutex_;
    std::uint32_t sets_ = 0;
    std::uint32_t walks_ = 0;
};

// Records whether the media player was running, not the list itself.
class RecordingProcessList : public ProcessList {
  public:
    RecordingProcessList(ProcessList& inner, RecordingFile& file) : inner_(inner), file_(file) {}
    std::vector<std::string> RunningProcessImageNames() override;

  private:
    ProcessList& inner_;
    RecordingFile& file_;
};

// Records the sleeps; the time of day passes through unrecorded.
class RecordingClock : public Clock {
  public:
    RecordingClock(Clock& inner, RecordingFile& file) : inner_(inner), file_(file) {}
    LocalTime Now() override { return inner_.Now(); }
    void Sleep(std::uint32_t ms) override;

  private:
    Clock& inner_;
    RecordingFile& file_;
};

// The device side `base` wrapped whole for recording into `path`.
class Recorder {
  public:
    Recorder(const DeviceSide& base, const std::string& path, DiagnosticLog& log);

    DeviceSide& Get() { return device_; }

  private:
    RecordingFile file_;
    RecordingKernelIo io_;
    RecordingDeviceDatabase devices_;
    RecordingProcessList processes_;
    RecordingClock clock_;
    DeviceSide device_;
};

// The one way a run is recorded. The platform of a run: `base` itself when
// `path` is null or empty (nothing wrapped, so recording off costs nothing),
// otherwise `base` with its device side wrapped by a recorder into `path`,
// kept in *recorder; the host side is handed on as it is.
Platform RecordingIfAsked(const Platform& base, const char* path, DiagnosticLog& log,
                          std::unique_ptr<Recorder>* recorder);

}  // namespace tavrin
