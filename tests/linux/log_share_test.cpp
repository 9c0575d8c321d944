// Two copies of the program and one log file name: the copy that holds the log
// keeps it, the other can neither write, empty nor delete it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "log/diagnostic_log.h"
#include "other_process.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_log_file_system.h"
#include "support/test_files.h"

namespace tavrin {
namespace {


// Tests only that the name resolves; it says nothing about whether the file can be read or
// written.
bool FileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

class LogShareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tavrin-log-share-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/Upgrade-20140305-090703.log";
    }

    void TearDown() override {
        // A test may have deleted the log already, so a failing unlink is ignored. The file has to
        // go first because rmdir removes only an empty folder.
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }

    std::string dir_;
    std::string path_;
};

TEST_F(LogShareTest, OtherCopyCanNeitherTakeNorEmptyNorDeleteAHeldLog) {
    PosixLogFileSystem first;
    std::unique_ptr<LogFile> held = first.OpenLog(path_);
    ASSERT_NE(held, nullptr);
    held->Write("held\n", 5);
    // Without the flush the bytes could still sit in a buffer, and the child's check of the file's
    // content would return 2.
    held->Flush();

    // The child reports through its exit code, since a gtest failure recorded there would not
    // reach this process.
    const int result = RunInOtherProcess([this] {
        PosixLogFileSystem second;
        if (second.OpenLog(path_) != nullptr) return 1;
        if (ReadFile(path_) != "held\r\n") return 2;
        if (second.DeleteLog(path_)) return 3;
        if (!FileExists(path_)) return 4;
        return 0;
    });
    EXPECT_EQ(result, 0) << "1 opened, 2 emptied, 3/4 deleted the held log";

    held->Write("still mine\n", 11);
    // The log must be closed before the deletion below, as DeleteLog refuses a file that is still
    // open.
    held.reset();
    EXPECT_EQ(ReadFile(path_), "held\r\nstill mine\r\n");
    EXPECT_TRUE(first.DeleteLog(path_));
    EXPECT_FALSE(FileExists(path_));
}

// An earlier run's log, closed and kept (a failed run in the same second):
// another copy neither opens, empties nor deletes it.
TEST_F(LogShareTest, OtherCopyNeverTakesNorDeletesAnEarlierRunsLog) {
    PosixLogFileSystem first;
    {
        std::unique_ptr<LogFile> log = first.OpenLog(path_);
        ASSERT_NE(log, nullptr);
        log->Write("old run\n", 8);
    }

    const int result = RunInOtherProcess([this] {
        PosixLogFileSystem second;
        // Deletion is tried before and after the refused open: a failed OpenLog must not make the
        // file count as this object's own.
        if (second.DeleteLog(path_)) return 1;  // not its file
        if (second.OpenLog(path_) != nullptr) return 2;
        return second.DeleteLog(path_) ? 3 : 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path_), "old run\r\n");
    EXPECT_TRUE(first.DeleteLog(path_));
}

TEST_F(LogShareTest, SecondCopysStartLogFailsWhileTheFirstRuns) {
    PosixClock clock;
    PosixLogFileSystem files;
    DiagnosticLog log(clock, files);
    ASSERT_EQ(log.StartLog(path_), kLogOk);
    log.LogMessage("Start of Log\n");

    const int result = RunInOtherProcess([this] {
        PosixClock otherClock;
        PosixLogFileSystem otherFiles;
        DiagnosticLog other(otherClock, otherFiles);
        if (other.StartLog(path_) != kLogFail) return 1;
        other.LogMessage("must not appear\n");
        other.StopLog();
        return otherFiles.DeleteLog(path_) ? 2 : 0;  // its exit step tries the deletion
    });
    EXPECT_EQ(result, 0);

    log.LogMessage("End of Log\n");
    log.StopLog();
    const std::string bytes = ReadFile(path_);
    // Each LF is stored as CR LF, so these line ends come from "\n" followed by "\r\n": the first
    // becomes "\r\n", the second "\r\r\n".
    EXPECT_NE(bytes.find("] Start of Log\r\n\r\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("] End of Log\r\n\r\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("must not appear"), std::string::npos);
    // The exact size rules out stray bytes from the other copy: 26 bytes before each message, "] "
    // included, plus 17 and 15 for the texts with their line ends, 84 in all.
    EXPECT_EQ(bytes.size(),
              2 * 26 + std::string("Start of Log\r\n\r\r\nEnd of Log\r\n\r\r\n").size());
}

}  // namespace
}  // namespace tavrin
