// The Linux log file: text-stream line ends, a file created new (never an
// existing one emptied), and the lock that stands in for the Windows share
// mode.

#include "platform/posix/posix_log_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace tavrin {
namespace {

class PosixLogFileSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavrin-log-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/Upgrade-test.log";
    }

    void TearDown() override {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }

    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void Put(const std::string& bytes) const {
        std::ofstream out(path_, std::ios::binary);
        out << bytes;
    }

    bool Exists() const { return access(path_.c_str(), F_OK) == 0; }

    std::string dir_;
    std::string path_;
    PosixLogFileSystem files_;
};

TEST_F(PosixLogFileSystemTest, StoresEveryLfAsCrLf) {
    struct Case {
        std::string written;
        std::string stored;
    };
    const Case cases[] = {
        {"", ""},
        {"no line end", "no line end"},
        {"a\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"line\r\n", "line\r\r\n"},
        {std::string("nul\0\n", 5), std::string("nul\0\r\n", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        std::unique_ptr<LogFile> log = files_.OpenLog(path_);
        ASSERT_NE(log, nullptr);
        log->Write(c.written.data(), c.written.size());
        log->Flush();
        EXPECT_EQ(Read(), c.stored);
        log.reset();
        ASSERT_TRUE(files_.DeleteLog(path_));
    }
}

// A batch is many kilobytes; the line ends must come out right wherever they
// fall, also across the blocks the file hands to its stream.
TEST_F(PosixLogFileSystemTest, StoresEveryLfAsCrLfInLongWrites) {
    std::string mixed;
    for (std::size_t i = 0; mixed.size() < 300 * 1024; ++i) {
        mixed.append(i % 97, static_cast<char>('a' + i % 26));
        mixed.append(1 + i % 3, '\n');
    }
    const std::string cases[] = {
        std::string(200 * 1024, '\n'),  // every byte grows
        std::string(200 * 1024, 'x'),   // none does
        mixed,
    };
    for (const std::string& written : cases) {
        std::string stored;
        for (char c : written) {
            if (c == '\n') stored += '\r';
            stored += c;
        }
        std::unique_ptr<LogFile> log = files_.OpenLog(path_);
        ASSERT_NE(log, nullptr);
        log->Write(written.data(), written.size());
        log->Flush();
        const std::string read = Read();
        ASSERT_EQ(read.size(), stored.size());
        EXPECT_TRUE(read == stored);  // not EXPECT_EQ: a 400 KB diff helps nobody
        log.reset();
        ASSERT_TRUE(files_.DeleteLog(path_));
    }
}

// An earlier run's log under the name (a failed run in the same second) is
// neither opened nor emptied, and not deleted by a run that did not make it.
TEST_F(PosixLogFileSystemTest, AnExistingFileIsNeverOpenedNorEmptied) {
    Put("an earlier run's log");
    EXPECT_EQ(files_.OpenLog(path_), nullptr);
    EXPECT_EQ(Read(), "an earlier run's log");
    EXPECT_FALSE(files_.DeleteLog(path_));
    EXPECT_EQ(Read(), "an earlier run's log");
}

// Names are taken in the object's folder when it has one.
TEST_F(PosixLogFileSystemTest, NamesLieInTheGivenFolder) {
    PosixLogFileSystem inFolder(dir_);
    std::unique_ptr<LogFile> log = inFolder.OpenLog("Upgrade-test.log");
    ASSERT_NE(log, nullptr);
    log->Write("here\n", 5);
    log->Flush();
    EXPECT_EQ(Read(), "here\r\n");
    log.reset();
    EXPECT_TRUE(inFolder.DeleteLog("Upgrade-test.log"));
    EXPECT_FALSE(Exists());
}

TEST_F(PosixLogFileSystemTest, SecondOpenOfAHeldLogFailsAndLeavesItAlone) {
    std::unique_ptr<LogFile> log = files_.OpenLog(path_);
    ASSERT_NE(log, nullptr);
    log->Write("mine", 4);
    log->Flush();

    PosixLogFileSystem other;
    EXPECT_EQ(other.OpenLog(path_), nullptr);
    EXPECT_EQ(files_.OpenLog(path_), nullptr);  // the same object gets no second writer either
    EXPECT_EQ(Read(), "mine");
}

TEST_F(PosixLogFileSystemTest, DeletesOnlyAClosedFileThatItOpened) {
    Put("someone else's");
    EXPECT_FALSE(files_.DeleteLog(path_));
    EXPECT_TRUE(Exists());
    unlink(path_.c_str());

    std::unique_ptr<LogFile> log = files_.OpenLog(path_);
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(files_.DeleteLog(path_)) << "still open as the log";
    EXPECT_TRUE(Exists());

    log.reset();
    EXPECT_TRUE(files_.DeleteLog(path_));
    EXPECT_FALSE(Exists());
    EXPECT_FALSE(files_.DeleteLog(path_));
}

// A log removed while its run went on may be replaced under the same name by
// a later run's, which that run kept (a failure's log): it is not ours to
// delete at exit.
TEST_F(PosixLogFileSystemTest, DeletesNoLaterRunsLogMadeUnderTheSameName) {
    std::unique_ptr<LogFile> log = files_.OpenLog(path_);
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(unlink(path_.c_str()), 0);
    PosixLogFileSystem laterRun;
    std::unique_ptr<LogFile> kept = laterRun.OpenLog(path_);
    ASSERT_NE(kept, nullptr);
    kept->Write("the later run's failure\n", 24);
    kept.reset();

    log.reset();
    EXPECT_FALSE(files_.DeleteLog(path_));
    EXPECT_EQ(Read(), "the later run's failure\r\n");
}

TEST_F(PosixLogFileSystemTest, OpenFailsWhereNoFileCanBeMade) {
    EXPECT_EQ(files_.OpenLog(dir_ + "/missing/Upgrade-test.log"), nullptr);
    EXPECT_EQ(files_.OpenLog(dir_), nullptr);  // a directory
}

// A name planted in a shared folder before the run: the log must neither
// follow it into another file nor empty a file that has another name.
TEST_F(PosixLogFileSystemTest, APlantedLinkOrOddFileIsNeverOpenedNorEmptied) {
    const std::string target = dir_ + "/precious";
    std::ofstream(target, std::ios::binary) << "keep me";
    chmod(target.c_str(), 0600);
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* what;
        std::function<int()> plant;
    };
    const Case cases[] = {
        {"symbolic link to a file", [&] { return symlink(target.c_str(), path_.c_str()); }},
        {"dangling symbolic link",
         [&] { return symlink((dir_ + "/made-by-us").c_str(), path_.c_str()); }},
        {"hard link to a file", [&] { return link(target.c_str(), path_.c_str()); }},
        {"FIFO", [&] { return rename(fifo.c_str(), path_.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.plant(), 0);
        EXPECT_EQ(files_.OpenLog(path_), nullptr);
        EXPECT_FALSE(files_.DeleteLog(path_));
        unlink(path_.c_str());
    }
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "keep me");
    EXPECT_NE(access((dir_ + "/made-by-us").c_str(), F_OK), 0) << "no file made through the link";
    unlink(target.c_str());
}

}  // namespace
}  // namespace tavrin
