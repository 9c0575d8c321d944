/*
 * Times, forwards and records the device-side calls of a run, one JSON line for each recorded
 * call. The wrappers share one pattern: start a Stopwatch, call the inner object, build a line
 * from a key function of rec plus the results, and hand it to the one RecordingFile. Interface
 * sets and device walks get a number when they are opened, and the wrappers returned for them
 * repeat it in their own lines, which ties a nested call to its parent. RecordingFile puts the
 * lines of several threads one after another and falls silent after its first failure.
 */
#include "record/recorder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "record/same_file.h"
#include "upgrade/process_check.h"

namespace tavrin {

namespace {

// Counts from its own construction, so it is declared right before the inner call. The steady
// clock does not go back when the system time is set, so the cast to unsigned never meets a
// negative duration.
class Stopwatch {
  public:
    std::uint64_t Microseconds() const {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start_)
                                              .count());
    }

  private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Holds a reference to the RecordingFile, which must outlive it: even the destructor still writes
// a line.
class RecordingInterfaceSet : public InterfaceSet {
  public:
    RecordingInterfaceSet(std::unique_ptr<InterfaceSet> inner, std::uint32_t number,
                          RecordingFile& file)
        : inner_(std::move(inner)), number_(number), file_(file) {}

    ~RecordingInterfaceSet() override {
        Stopwatch watch;
        // Released here and not by the member's own destruction, so that the release is timed and
        // is over before its line is written.
        inner_.reset();
        file_.Write(rec::InterfacesEndKey(number_), watch.Microseconds());
    }

    InterfaceStep GetDevicePath(std::uint32_t index, std::string* path) override {
        Stopwatch watch;
        // The inner call fills a local string: the caller's path is assigned on Ok only, and the
        // line holds an empty path for any other step.
        std::string found;
        const InterfaceStep step = inner_->GetDevicePath(index, &found);
        // Read before the line is built, so that the JSON work does not count as time of the call.
        const std::uint64_t took = watch.Microseconds();
        rec::Json line = rec::InterfaceKey(number_, index);
        line["step"] = rec::StepText(step);
        line["path"] = step == InterfaceStep::Ok ? found : std::string();
        file_.Write(std::move(line), took);
        if (step == InterfaceStep::Ok) *path = found;
        return step;
    }

  private:
    std::unique_ptr<InterfaceSet> inner_;
    const std::uint32_t number_;
    RecordingFile& file_;
};

// Same lifetime rule as RecordingInterfaceSet: the RecordingFile must still be there when the walk
// is destroyed.
class RecordingDeviceWalk : public DeviceWalk {
  public:
    RecordingDeviceWalk(std::unique_ptr<DeviceWalk> inner, std::uint32_t number,
                        RecordingFile& file)
        : inner_(std::move(inner)), number_(number), file_(file) {}

    ~RecordingDeviceWalk() override {
        Stopwatch watch;
        // The walk is closed before its end line is written, so the line carries the time of the
        // closing.
        inner_.reset();
        file_.Write(rec::WalkEndKey(number_), watch.Microseconds());
    }

    bool EnumDevice(std::uint32_t index, std::uint32_t* devInst) override {
        Stopwatch watch;
        // Stays 0 in the line when the call fails, and the caller's devInst is then left as it
        // was.
        std::uint32_t found = 0;
        const bool ok = inner_->EnumDevice(index, &found);
        const std::uint64_t took = watch.Microseconds();
        rec::Json line = rec::DeviceKey(number_, index);
        line["ok"] = ok;
        line["dev_inst"] = ok ? found : 0u;
        file_.Write(std::move(line), took);
        if (ok) *devInst = found;
        return ok;
    }

    void ReadHardwareIds(std::uint32_t devInst, char* buffer, std::uint32_t size) override {
        // The call returns nothing, so what it did shows only by comparison with a copy of the
        // buffer. The copy is taken before the stopwatch starts and needs all `size` bytes to be
        // readable.
        const std::vector<char> before(buffer, buffer + size);
        Stopwatch watch;
        inner_->ReadHardwareIds(devInst, buffer, size);
        const std::uint64_t took = watch.Microseconds();
        rec::Json line = rec::HardwareIdsKey(number_, devInst, size);
        // Null remains when no byte differs, which includes a call that wrote exactly what was
        // there before.
        line["ids"] = nullptr;
        // What the call wrote: up to the last byte it changed, and at least
        // the whole list up to its closing empty string.
        std::size_t written = 0;
        // Unchanged zeros at the end are missed here. In a zeroed buffer of 8 bytes that receives
        // "AB" and two zeros, the last changed byte is 'B', so written is 2; the search below
        // finds the pair of zeros at i = 2 and raises it to 4.
        for (std::size_t i = 0; i < size; ++i)
            if (buffer[i] != before[i]) written = i + 1;
        if (written != 0) {
            // The bound i + 1 < size keeps the look-ahead inside the buffer. The first pair of
            // zeros closes the list; without one, the extent of the changed bytes stands.
            for (std::size_t i = 0; i + 1 < size; ++i) {
                if (buffer[i] == '\0' && buffer[i + 1] == '\0') {
                    written = std::max(written, i + 2);
                    break;
                }
            }
            line["ids"] = rec::HexBytes(reinterpret_cast<const std::uint8_t*>(buffer), written);
        }
        file_.Write(std::move(line), took);
    }

    bool GetStatus(std::uint32_t devInst, std::uint32_t* status, std::uint32_t* problem) override {
        Stopwatch watch;
        // Locals again, so that a failed call puts zeros in the line and leaves both of the
        // caller's words alone.
        std::uint32_t flags = 0;
        std::uint32_t number = 0;
        const bool ok = inner_->GetStatus(devInst, &flags, &number);
        const std::uint64_t took = watch.Microseconds();
        rec::Json line = rec::NodeStatusKey(number_, devInst);
        line["ok"] = ok;
        line["status"] = ok ? flags : 0u;
        line["problem"] = ok ? number : 0u;
        file_.Write(std::move(line), took);
        if (ok) {
            *status = flags;
            *problem = number;
        }
        return ok;
    }

  private:
    std::unique_ptr<DeviceWalk> inner_;
    const std::uint32_t number_;
    RecordingFile& file_;
};

}  // namespace

// --- the file ---------------------------------------------------------------------------

namespace {

// Lower-cases the name first, so "Upgrade-1.LOG" matches. The length test makes 12 characters the
// minimum ("upgrade-.log"); without it a name shorter than ".log" would wrap the subtraction
// below, and compare would throw.
bool NamedAsTheLog(const std::filesystem::path& file) {
    std::string name = file.filename().u8string();
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // can have in a UTF-8 name.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string head = "upgrade-";
    const std::string tail = ".log";
    return name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// A folder that is there says little: /proc takes no new file, a current
// folder that was removed none at all, a read-only one none from a user. So
// the file is opened for writing as the run's first line will open it, but
// for appending, which empties nothing; a file the check made is removed
// again: the run's first call makes it after the single-instance lock, so a
// second copy, refused there, leaves nothing behind.
std::string CannotBeMade(const std::filesystem::path& file, bool existed,
                         const std::string& named) {
    // Cleared first, because a stream need not set errno; a failure that leaves it at 0 is
    // reported as EIO.
    errno = 0;
    std::ofstream trial(file, std::ios::binary | std::ios::app);
    if (!trial.is_open())
        return named + "cannot be made (" + std::strerror(errno != 0 ? errno : EIO) + ")";
    // Closed before the removal, since Windows commonly refuses to remove a file that is still
    // open.
    trial.close();
    std::error_code failed;
    // Only an empty file: a copy that made its own in the meantime keeps it.
    if (!existed && std::filesystem::file_size(file, failed) == 0 && !failed)
        std::filesystem::remove(file, failed);
    // Empty means the path can be used. A removal that failed does not change that, so its error
    // is dropped.
    return std::string();
}

}  // namespace

// The first problem found is the one returned. The tests that only look come first and the trial
// open comes last, so nothing is opened or created for a path that is refused on other grounds.
std::string RecordingPathProblem(const std::string& path, const std::string& replayPath,
                                 const std::string& statePath, const std::string& tracePath) {
    const std::filesystem::path file = std::filesystem::u8path(path);
    const std::string named = "TAVRIN_RECORD: '" + rec::Shown(path, 200) + "' ";
    std::error_code failed;
    // Follows symbolic links, so a link to a regular file passes. A status that cannot be read
    // counts as a file that is not there, and the trial open at the end decides.
    const std::filesystem::file_status status = std::filesystem::status(file, failed);
    const bool exists = status.type() != std::filesystem::file_type::not_found && !failed;
    if (exists && !std::filesystem::is_regular_file(status)) return named + "is not a regular file";
    // The file is made at the run's first call: a folder missing now would
    // leave the run unrecorded, and say so only in the log.
    const std::filesystem::path folder = file.parent_path();
    // An empty parent is a bare file name, which goes to the current folder and needs no test
    // here.
    if (!folder.empty() && !std::filesystem::is_directory(folder, failed))
        return named + "is in a folder that does not exist";
    if (NamedAsTheLog(file))
        return named +
               "is named as the diagnostic log (Upgrade-*.log), which a run may take and "
               "delete";
    if (!replayPath.empty() && SameFile(path, replayPath))
        return named + "is the recording being replayed";
    if (!statePath.empty() && SameFile(path, statePath))
        return named + "is the emulator's state file (key 'state')";
    if (!tracePath.empty() && SameFile(path, tracePath))
        return named + "is the emulator's trace file (key 'trace')";
    return CannotBeMade(file, exists, named);
}

RecordingFile::RecordingFile(const std::string& path, DiagnosticLog& log)
    : path_(path), log_(log) {}

RecordingFile::~RecordingFile() = default;

// Takes the line by value because the time is added to it. The text is built outside the lock, so
// threads wait for each other only at the file; lines stand in the order in which the lock was
// won, not in which the calls began.
void RecordingFile::Write(rec::Json line, std::uint64_t microseconds) {
    line["us"] = microseconds;
    std::string text = rec::LineText(line);
    text += '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return;
    // The open happens once only: a second one with trunc would empty the lines already written.
    if (!opened_) {
        opened_ = true;
        errno = 0;
        // Binary mode keeps '\n' a single byte on Windows too; trunc drops an earlier recording of
        // that name.
        file_.open(std::filesystem::u8path(path_), std::ios::binary | std::ios::trunc);
        if (!file_.is_open()) {
            failed_ = true;
            ReportOnce(errno != 0 ? errno : EIO);
            return;
        }
    }
    errno = 0;
    file_.write(text.data(), static_cast<std::streamsize>(text.size()));
    file_.flush();
    // One test covers both the write and the flush, as either leaves its failure in the stream's
    // state.
    if (!file_) {
        // Copied before close(), which may change errno.
        const int error = errno != 0 ? errno : EIO;
        file_.close();
        failed_ = true;
        ReportOnce(error);
    }
}

// Both calls come from Write with mutex_ held and failed_ already set, which is what limits the
// report to one.
void RecordingFile::ReportOnce(int error) {
    log_.LogMessage("Recording - cannot write '%s' (%s); the run goes on unrecorded\n",
                    path_.c_str(), std::strerror(error));
}

// --- kernel I/O ------------------------------------------------------------------------

OsHandle RecordingKernelIo::Open(const std::string& path) {
    Stopwatch watch;
    const OsHandle handle = inner_.Open(path);
    const std::uint64_t took = watch.Microseconds();
    const bool ok = handle != kInvalidHandle;
    // A failed open leaves no entry, so a later call on kInvalidHandle is written with an empty
    // path.
    if (ok) paths_.Add(handle, path);
    rec::Json line = rec::OpenKey(path);
    line["ok"] = ok;
    file_.Write(std::move(line), took);
    return handle;
}

void RecordingKernelIo::Close(OsHandle handle) {
    // Taken before the inner close: once the handle is closed, the system may give the same value
    // to an Open on another thread, and a later Take would remove that new entry.
    const std::string path = paths_.Take(handle);
    Stopwatch watch;
    inner_.Close(handle);
    file_.Write(rec::CloseKey(path), watch.Microseconds());
}

IoResult RecordingKernelIo::Control(OsHandle handle, std::uint32_t code, const void* input,
                                    std::uint32_t inputSize, void* output,
                                    std::uint32_t outputSize) {
    // The input is keyed before the call: the caller may pass one area as both.
    rec::Json key = rec::IoctlKey(paths_.Of(handle), code, static_cast<const std::uint8_t*>(input),
                                  input != nullptr ? inputSize : 0, outputSize);
    // The reply area before the call: what the driver changed past the count
    // it reports is read by the program all the same.
    auto* const area = static_cast<std::uint8_t*>(output);
    // With a null area both ends of the range are the same null pointer, so the copy is empty
    // whatever outputSize says.
    const std::vector<std::uint8_t> before(area, area != nullptr ? area + outputSize : area);
    Stopwatch watch;
    const IoResult result = inner_.Control(handle, code, input, inputSize, output, outputSize);
    const std::uint64_t took = watch.Microseconds();
    // Goes up to the last byte that differs: a driver that reports 4 bytes but also changes byte
    // 11 gives 12. IoctlLine decides from it whether the line needs the extra bytes.
    const std::uint32_t changed =
        area != nullptr ? rec::ChangedExtent(before.data(), area, outputSize) : 0;
    file_.Write(rec::IoctlLine(std::move(key), result, area, outputSize, changed), took);
    return result;
}

std::string RecordingKernelIo::ErrorText(std::uint32_t error) {
    Stopwatch watch;
    std::string text = inner_.ErrorText(error);
    const std::uint64_t took = watch.Microseconds();
    rec::Json line = rec::ErrorTextKey(error);
    line["text"] = text;
    file_.Write(std::move(line), took);
    return text;
}

// --- the device database ---------------------------------------------------------------

std::unique_ptr<InterfaceSet> RecordingDeviceDatabase::OpenInterfaces(const Guid& cls) {
    Stopwatch watch;
    std::unique_ptr<InterfaceSet> set = inner_.OpenInterfaces(cls);
    const std::uint64_t took = watch.Microseconds();
    // 0 stands for no set. The count starts at 1, and an open that failed uses up no number.
    std::uint32_t number = 0;
    if (set) {
        // Guards the counter alone; the inner open has already run without the lock, so slow opens
        // do not hold each other up.
        std::lock_guard<std::mutex> lock(mutex_);
        number = ++sets_;
    }
    rec::Json line = rec::InterfacesKey(cls);
    line["ok"] = set != nullptr;
    line["set"] = number;
    file_.Write(std::move(line), took);
    if (!set) return nullptr;
    return std::make_unique<RecordingInterfaceSet>(std::move(set), number, file_);
}

std::unique_ptr<DeviceWalk> RecordingDeviceDatabase::OpenDeviceWalk(const Guid& cls) {
    Stopwatch watch;
    std::unique_ptr<DeviceWalk> walk = inner_.OpenDeviceWalk(cls);
    const std::uint64_t took = watch.Microseconds();
    // Walks are counted apart from sets, so set 1 and walk 1 can both occur in one recording.
    std::uint32_t number = 0;
    if (walk) {
        std::lock_guard<std::mutex> lock(mutex_);
        number = ++walks_;
    }
    rec::Json line = rec::WalkKey(cls);
    line["ok"] = walk != nullptr;
    line["walk"] = number;
    file_.Write(std::move(line), took);
    // The failed open has its line by now; the caller gets the same null as without recording.
    if (!walk) return nullptr;
    return std::make_unique<RecordingDeviceWalk>(std::move(walk), number, file_);
}

// --- the process list and the clock ----------------------------------------------------

std::vector<std::string> RecordingProcessList::RunningProcessImageNames() {
    Stopwatch watch;
    std::vector<std::string> names = inner_.RunningProcessImageNames();
    const std::uint64_t took = watch.Microseconds();
    bool player = false;  // the one program a recording tells about
    for (const std::string& name : names)
        if (ImageNameMatches(name, kMediaPlayerImage)) player = true;
    rec::Json line = rec::ProcessesKey();
    line["lumivox"] = player;
    file_.Write(std::move(line), took);
    return names;
}

void RecordingClock::Sleep(std::uint32_t ms) {
    Stopwatch watch;
    inner_.Sleep(ms);
    // The key holds the milliseconds asked for, while the time added by Write is what the sleep
    // really took.
    file_.Write(rec::SleepKey(ms), watch.Microseconds());
}

// --- the whole --------------------------------------------------------------------------

Recorder::Recorder(const DeviceSide& base, const std::string& path, DiagnosticLog& log)
    : file_(path, log),
      io_(base.io, file_),
      devices_(base.devices, file_),
      processes_(base.processes, file_),
      clock_(base.clock, file_),
      device_{clock_, io_, devices_, processes_} {}

// The recorder owns the wrappers the returned platform works through, so *recorder must be kept
// for as long as that platform is in use.
Platform RecordingIfAsked(const Platform& base, const char* path, DiagnosticLog& log,
                          std::unique_ptr<Recorder>* recorder) {
    // *recorder is left untouched here, so a caller can tell from it whether a recording is on.
    if (path == nullptr || *path == '\0') return base;
    *recorder = std::make_unique<Recorder>(base, path, log);
    return Platform{(*recorder)->Get(), base};
}

}  // namespace tavrin
