// Stand-ins for the platform pieces a run needs and a test, benchmark or fuzz
// target does not look at: a process host whose lock is free, a screen with no
// dialogs, a log with no files. Free of GoogleTest, like the rest of doubles/.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/log_file.h"
#include "platform/process.h"

namespace tavrin {

// The single-instance lock is free (unless `taken`), the priority is raised;
// both are noted in `calls`.
class StandInProcessHost : public ProcessHost {
  public:
    void RaisePriority() override;
    bool CreateSingleInstanceMutex(const std::string& name, bool* alreadyExists) override;

    bool taken = false;              // another copy holds the lock
    bool creatable = true;           // false: no handle comes back
    std::function<void()> atMutex;   // runs while the lock is being taken
    std::vector<std::string> calls;  // "priority", "mutex <name>"
};

// A process list of the image names in `names` (none unless given), asked
// afresh each time, so a test may change it between runs.
class ListedProcesses : public ProcessList {
  public:
    ListedProcesses() = default;
    explicit ListedProcesses(std::vector<std::string> listed) : names(std::move(listed)) {}
    std::vector<std::string> RunningProcessImageNames() override { return names; }

    std::vector<std::string> names;
};

// The process list cannot be had: asking for it throws what `raise` throws
// (a std::bad_alloc unless told otherwise), as a list too big for the
// memory left would.
class ThrowingProcessList : public ProcessList {
  public:
    explicit ThrowingProcessList(std::function<void()> raise = [] { throw std::bad_alloc(); })
        : raise_(std::move(raise)) {}
    std::vector<std::string> RunningProcessImageNames() override;

    std::atomic<int> calls{0};

  private:
    std::function<void()> raise_;
};

// Every message box is answered with `answer` at once and counted; no modal
// dialog runs (-1), no About box, no progress strip; every metric is 0.
class NoDialogs : public Desktop, public DialogHost {
  public:
    explicit NoDialogs(int answer = kIdOk) : answer_(answer) {}

    int MessageBox(const std::string& text, const std::string* caption, unsigned style) override;
    int SystemMetric(int index) override;
    int RunModal(int dialogId, DialogHandler& handler) override;
    void RunAboutBox() override;
    std::unique_ptr<StripWindow> CreateStrip(DialogWindow& parent) override;

    int BoxCount() const { return boxes_; }

  private:
    const int answer_;
    std::atomic<int> boxes_{0};
};

// No log file can be made, so logging costs next to nothing.
class NoLogFiles : public LogFileSystem {
  public:
    std::unique_ptr<LogFile> OpenLog(const std::string& name) override;
    bool DeleteLog(const std::string& name) override;
};

}  // namespace tavrin
