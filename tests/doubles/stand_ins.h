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

#include "platform/view.h"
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

// Every notice is counted and every question answered `answerYes` at once;
// no main dialog runs (-1).
class NoDialogs : public UserInterface {
  public:
    explicit NoDialogs(bool answerYes = true) : answerYes_(answerYes) {}

    void ShowNotice(NoticeKind kind, const std::string& text, const std::string* caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    int RunMainDialog(MainViewEvents& events, DialogPresentation presentation) override;

    int BoxCount() const { return boxes_; }

  private:
    const bool answerYes_;
    std::atomic<int> boxes_{0};
};

// No log file can be made, so logging costs next to nothing.
class NoLogFiles : public LogFileSystem {
  public:
    std::unique_ptr<LogFile> OpenLog(const std::string& name) override;
    bool DeleteLog(const std::string& name) override;
};

}  // namespace tavrin
