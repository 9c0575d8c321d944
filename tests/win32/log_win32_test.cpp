// The log on the real Windows runtime: the file created new and shared for
// reading only, and the CR LF translation of the text stream.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "doubles/memory_log_files.h"
#include "log/diagnostic_log.h"
#include "platform/win32/win32_log_file_system.h"
#include "platform/win32/windows_include.h"

namespace tavrin {
namespace {

class LogWin32Test : public ::testing::Test {
  protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
        path_ = std::string(temp) + "tavrin-log-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount()) + ".log";
    }

    void TearDown() override { DeleteFileA(path_.c_str()); }

    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string path_;
    Win32LogFileSystem files_;
};

TEST_F(LogWin32Test, OpenLogKeepsOtherWritersOutButLetsReadersIn) {
    std::unique_ptr<LogFile> log = files_.OpenLog(path_);
    ASSERT_NE(log, nullptr);
    log->Write("held\n", 5);
    log->Flush();

    Win32LogFileSystem other;
    EXPECT_EQ(other.OpenLog(path_), nullptr);
    FILE* writer = std::fopen(path_.c_str(), "ab");
    EXPECT_EQ(writer, nullptr);
    if (writer != nullptr) std::fclose(writer);

    FILE* reader = std::fopen(path_.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    char bytes[16] = {};
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, reader);
    std::fclose(reader);
    EXPECT_EQ(std::string(bytes, got), "held\r\n") << "the refused open must not empty the file";

    EXPECT_FALSE(files_.DeleteLog(path_)) << "an open log cannot be deleted";
    log.reset();
    EXPECT_FALSE(other.DeleteLog(path_)) << "not the log the other copy created";
    EXPECT_TRUE(files_.DeleteLog(path_));
    EXPECT_EQ(GetFileAttributesA(path_.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A log moved away (or removed) while its run went on may be replaced under
// the same name by a later run's, which that run kept: it is not ours to
// delete at exit.
TEST_F(LogWin32Test, DeletesNoLaterRunsLogMadeUnderTheSameName) {
    std::unique_ptr<LogFile> log = files_.OpenLog(path_);
    ASSERT_NE(log, nullptr);
    log.reset();
    const std::string moved = path_ + ".moved";
    ASSERT_TRUE(MoveFileA(path_.c_str(), moved.c_str()));
    {
        Win32LogFileSystem laterRun;
        std::unique_ptr<LogFile> kept = laterRun.OpenLog(path_);
        ASSERT_NE(kept, nullptr);
        kept->Write("the later run's failure\n", 24);
    }
    EXPECT_FALSE(files_.DeleteLog(path_));
    EXPECT_EQ(Read(), "the later run's failure\r\n");
    DeleteFileA(moved.c_str());
}

TEST_F(LogWin32Test, TextStreamStoresTheLineEndsOfALogLine) {
    FixedClock clock(MakeLocalTime(2014, 3, 5, 9, 7, 3, 45));
    {
        DiagnosticLog log(clock, files_);
        ASSERT_EQ(log.StartLog(path_), kLogOk);
        log.LogMessage("Start of Log\n");
        log.LogMessage("OnOK - FlashOS");
        log.LogMessage("%s", "100% done");
        log.StopLog();
    }
    const std::string bytes = Read();
    EXPECT_EQ(bytes,
              "[05/03/2014 09:07:03:045] Start of Log\r\n\r\r\n"
              "[05/03/2014 09:07:03:045] OnOK - FlashOS\r\r\n"
              "[05/03/2014 09:07:03:045] 100% done\r\r\n");
    EXPECT_EQ(bytes.find("\r\n\r\r\n") + 5, 43u);
}

// An earlier run's log under the name (a failed run in the same second) is
// neither opened nor emptied.
TEST_F(LogWin32Test, AnExistingFileIsNeverOpenedNorEmptied) {
    {
        std::unique_ptr<LogFile> log = files_.OpenLog(path_);
        ASSERT_NE(log, nullptr);
        log->Write("old\n", 4);
    }
    EXPECT_EQ(files_.OpenLog(path_), nullptr);
    EXPECT_EQ(Read(), "old\r\n");
}

}  // namespace
}  // namespace tavrin
