// CFlashApp: start-up, the single-instance guard, running the main dialog,
// and the exit step that turns its outcome into the process exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "log/diagnostic_log.h"
#include "platform/platform.h"

namespace tavrin {

// Name of the mutex that marks a running copy, machine-wide.
constexpr const char* kSingleInstanceMutexName = "Global\\{DC0EFAE3-E4DD-434d-BE0B-3E70D99D7E5A}";

class CFlashApp {
  public:
    using DialogFactory = std::function<std::unique_ptr<MainDialog>()>;

    // Names the log file from the local time ("Upgrade-YYYYMMDD-hhmmss.log").
    // `arguments` leaves out the program's own path.
    CFlashApp(Platform& platform, DiagnosticLog& log, DialogFactory makeDialog,
              std::vector<std::string> arguments, std::string mutexName = kSingleInstanceMutexName);

    // Start-up: raises the priority and takes the single-instance mutex;
    // only the copy that gets it starts the log (its first line "Start of
    // Log") and runs the dialog. A second copy ends with 0, and so does an
    // interactive run whose mutex or dialog cannot be made; a silent one
    // ends with -1 then, since nothing ran. The log is a file the run creates: when the
    // name is taken (a run started in the same second kept its log), the
    // same name with "-2", "-3" ... up to "-99" before ".log". An exception
    // out of the dialog is logged and makes the exit code -1 (the log is
    // kept). Returns false in every case: the program has no message loop of
    // its own after the dialog, so the exit step always follows.
    bool InitInstance();

    // Stops the log, deletes its file unless the exit code is negative, and
    // returns the exit code. Only the file the run created is deleted; a
    // copy that was not first has no log to touch.
    std::int32_t ExitInstance();

    // The name of the run's log: the one it created once start-up has run.
    const std::string& LogFileName() const { return LogFileName_; }
    std::int32_t AppExitCode() const { return AppExitCode_; }

  private:
    // Makes the dialog, runs it with the command line's options and takes
    // the exit code from how it ended.
    void RunDialog();

    // Starts the log under the first of the run's names that is free.
    bool StartLogUnderFreeName();

    // Whether the command line asks for a silent (or progress) run. Only
    // before the log has started: the parse logs nothing then.
    bool SilentRun() const;

    LocalTime startTime_{};
    std::string LogFileName_;
    std::int32_t AppExitCode_ = 0;
    bool ownsLog_ = false;     // this copy got the mutex and started the log
    bool createdLog_ = false;  // and the log's file is one it created
    Platform& platform_;
    DiagnosticLog& log_;
    DialogFactory makeDialog_;
    const std::vector<std::string> arguments_;  // TextParameter points into these
    const std::string mutexName_;
};

// The whole life of the application object: construction, InitInstance,
// ExitInstance. Returns the process exit code.
std::int32_t RunFlashApp(Platform& platform, DiagnosticLog& log,
                         CFlashApp::DialogFactory makeDialog, std::vector<std::string> arguments,
                         std::string mutexName = kSingleInstanceMutexName);

}  // namespace tavrin
