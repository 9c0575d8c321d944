#include "app/flash_app.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "app/command_line.h"
#include "platform/result_codes.h"
#include "res/resource_ids.h"

namespace tavrin {

namespace {

// Names a run tries for its log, the plain one first.
constexpr int kLogNameTries = 99;

// The log's name for a run started at `t`. A later try (2 and up) puts "-N"
// before ".log": a run started in the same second as another, whose log
// stays on disk after a failure, must leave that file alone.
std::string MakeLogFileName(const LocalTime& t, int attempt = 1) {
    char name[80];
    std::snprintf(name, sizeof name, "Upgrade-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    std::string text = name;
    if (attempt > 1) text += "-" + std::to_string(attempt);
    return text + ".log";
}

}  // namespace

CFlashApp::CFlashApp(Platform& platform, DiagnosticLog& log, DialogFactory makeDialog,
                     std::vector<std::string> arguments, std::string mutexName)
    : platform_(platform),
      log_(log),
      makeDialog_(std::move(makeDialog)),
      arguments_(std::move(arguments)),
      mutexName_(std::move(mutexName)) {
    startTime_ = platform_.clock.Now();
    LogFileName_ = MakeLogFileName(startTime_);
}

bool CFlashApp::StartLogUnderFreeName() {
    for (int attempt = 1; attempt <= kLogNameTries; ++attempt) {
        const std::string name = MakeLogFileName(startTime_, attempt);
        if (log_.StartLog(name) == kLogOk) {
            LogFileName_ = name;
            return true;
        }
    }
    return false;  // the run goes on without a log
}

bool CFlashApp::InitInstance() {
    platform_.process.RaisePriority();

    // The guard comes before the log file: two copies started in the same
    // second share the log's name, and a copy that is not first must never
    // open (and at its exit delete) the file the running copy writes.
    bool alreadyExists = false;
    const bool created = platform_.process.CreateSingleInstanceMutex(mutexName_, &alreadyExists);
    if (!created && SilentRun()) {
        // Nothing can tell whether another copy runs, and nothing ran: an
        // installer must not read that as an upgrade done. No box, no log.
        AppExitCode_ = ResultRunAborted;
        return false;
    }
    if (!created || alreadyExists) {
        // Another copy runs (or, interactively, the guard cannot be had): no
        // log, no device.
        platform_.ui.ShowNotice(NoticeKind::SystemModal,
                                platform_.resources.LoadText(IDS_SECOND_COPY), nullptr);
        return false;
    }

    ownsLog_ = true;
    createdLog_ = StartLogUnderFreeName();  // without a log the run goes on all the same
    log_.LogMessage("Start of Log\n");
    log_.LogMessage("CFlashApp::InitInstance\n");
    // Nothing may skip the exit step: an exception is logged and the run
    // ends with a code that keeps the log.
    try {
        RunDialog();
    } catch (const std::exception& error) {
        log_.LogMessage("CFlashApp::InitInstance - exception: %s\n", error.what());
        AppExitCode_ = ResultRunAborted;
    } catch (...) {
        log_.LogMessage("CFlashApp::InitInstance - unknown exception\n");
        AppExitCode_ = ResultRunAborted;
    }

    log_.LogMessage("CFlashApp::InitInstance - Done\n");
    return false;
}

void CFlashApp::RunDialog() {
    std::unique_ptr<MainDialog> dialog = makeDialog_();
    {
        CMyCommandLineInfo commandLine(log_);
        ParseCommandLine(arguments_, commandLine);
        dialog->SetOptions(commandLine.SilentMode, commandLine.CheckMode, commandLine.ProgressMode,
                           commandLine.TextParameter, commandLine.HexParameter);
        switch (DialogEndOf(dialog->DoModal())) {
            case DialogEnd::SilentOutcome:
                AppExitCode_ = dialog->GetResultCode();
                log_.LogMessage("Abort with Error Code = 0x%x\n",
                                static_cast<unsigned>(AppExitCode_));
                break;
            case DialogEnd::UpgradeComplete:
                AppExitCode_ = dialog->GetResultCode();
                log_.LogMessage("Complete with Return Code = 0x%x\n",
                                static_cast<unsigned>(AppExitCode_));
                break;
            case DialogEnd::NotMade:
                // Nothing ran; in a silent run 0 would tell an installer the
                // device was upgraded.
                if (commandLine.SilentMode) {
                    AppExitCode_ = ResultRunAborted;
                    log_.LogMessage(
                        "CFlashApp::InitInstance - the main dialog could not be created\n");
                }
                break;
            case DialogEnd::Closed:  // every interactive run, a silent one closed: 0 stays
                break;
        }
    }                // the command-line record goes first, then the dialog
    dialog.reset();  // waits for the upgrade worker and closes the device
}

bool CFlashApp::SilentRun() const {
    // Read before the log runs, so these readings log nothing; RunDialog
    // reads the command line again for the log.
    CMyCommandLineInfo commandLine(log_);
    ParseCommandLine(arguments_, commandLine);
    return commandLine.SilentMode;
}

std::int32_t CFlashApp::ExitInstance() {
    if (!ownsLog_) return AppExitCode_;  // a second copy: no log of its own to close
    log_.LogMessage("CFlashApp::ExitInstance - Done\n");
    log_.LogMessage("End of Log\n");
    log_.StopLog();
    if (AppExitCode_ < 0) return AppExitCode_;  // a failed run keeps its log
    // Only the file this run created: a name it could not have may be another run's log.
    if (createdLog_) platform_.logFiles.DeleteLog(LogFileName_);
    return AppExitCode_;
}

std::int32_t RunFlashApp(Platform& platform, DiagnosticLog& log,
                         CFlashApp::DialogFactory makeDialog, std::vector<std::string> arguments,
                         std::string mutexName) {
    CFlashApp app(platform, log, std::move(makeDialog), std::move(arguments), std::move(mutexName));
    app.InitInstance();
    return app.ExitInstance();
}

}  // namespace tavrin
