// The diagnostic log against an in-memory file and a clock that stands still.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "doubles/memory_log_files.h"
#include "log/diagnostic_log.h"

namespace tavrin {
namespace {

const char kFileName[] = "Upgrade-20140305-090703.log";
const char kPrefix[] = "[05/03/2014 09:07:03:045] ";

class LogTest : public ::testing::Test {
  protected:
    // Splits the file into the messages of lines logged without a LF of their
    // own (each stored as prefix, message, CR CR LF).
    std::vector<std::string> Messages(const std::string& name = kFileName) const {
        const std::string bytes = files_.Contents(name);
        const std::string end = "\r\r\n";
        std::vector<std::string> messages;
        std::size_t start = 0;
        for (std::size_t found; (found = bytes.find(end, start)) != std::string::npos;
             start = found + end.size()) {
            const std::string line = bytes.substr(start, found - start);
            EXPECT_EQ(line.compare(0, 26, kPrefix), 0) << line;
            messages.push_back(line.substr(26));
        }
        EXPECT_EQ(start, bytes.size()) << "a torn line at the end";
        return messages;
    }

    FixedClock clock_{MakeLocalTime(2014, 3, 5, 9, 7, 3, 45)};
    MemoryLogFileSystem files_;
    DiagnosticLog log_{clock_, files_};
};

TEST_F(LogTest, StoresTheStampedLineWithTextStreamLineEnds) {
    struct Case {
        LocalTime time;
        std::string message;
        std::string stored;
    };
    const Case cases[] = {
        {MakeLocalTime(2014, 3, 5, 9, 7, 3, 45), "Start of Log\n",
         "[05/03/2014 09:07:03:045] Start of Log\r\n\r\r\n"},
        {MakeLocalTime(2014, 3, 5, 9, 7, 3, 45), "OnOK - FlashOS",
         "[05/03/2014 09:07:03:045] OnOK - FlashOS\r\r\n"},
        {MakeLocalTime(2001, 1, 1, 0, 0, 0, 0), "", "[01/01/2001 00:00:00:000] \r\r\n"},
        {MakeLocalTime(2099, 12, 31, 23, 59, 59, 999), "two\nparts",
         "[31/12/2099 23:59:59:999] two\r\nparts\r\r\n"},
        // Fields wider than their places still come out as %d prints them.
        {MakeLocalTime(12345, 3, 5, 9, 7, 3, 1000), "wide",
         "[05/03/12345 09:07:03:1000] wide\r\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        MemoryLogFileSystem files;
        FixedClock clock(c.time);
        DiagnosticLog log(clock, files);
        ASSERT_EQ(log.StartLog(kFileName), kLogOk);
        log.LogMessage("%s", c.message.c_str());
        log.StopLog();
        EXPECT_EQ(files.Contents(kFileName), c.stored);
    }
}

TEST_F(LogTest, StartOfLogTakesFortyThreeBytes) {
    ASSERT_EQ(log_.StartLog(kFileName), kLogOk);
    log_.LogMessage("Start of Log\n");
    log_.StopLog();
    EXPECT_EQ(files_.Contents(kFileName).size(), 43u);
}

TEST_F(LogTest, FormatsTheConversionsTheSystemUses) {
    ASSERT_EQ(log_.StartLog(kFileName), kLogOk);
    log_.LogMessage("%d %u %x %s %02d", -1, 4294967295u, 0x80000005u, "text", 7);
    log_.LogMessage("ends%cthere", 0);  // the line holds the message up to its zero
    log_.StopLog();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"-1 4294967295 80000005 text 07", "ends"}));
}

TEST_F(LogTest, KeepsPercentSignsFromArguments) {
    ASSERT_EQ(log_.StartLog(kFileName), kLogOk);
    log_.LogMessage("Param: %s", "/s %d 100%");
    log_.LogMessage("%d%%", 50);
    log_.StopLog();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Param: /s %d 100%", "50%"}));
}

TEST_F(LogTest, CutsTheMessageAfter1023Characters) {
    struct Case {
        std::string message;
        std::string kept;
    };
    const std::string x1022(1022, 'x');
    const std::string x1023(1023, 'x');
    const Case cases[] = {
        {x1022 + "\n", x1022 + "\r\n"},  // 1,023 characters: whole, LF included
        {x1023 + "\n", x1023},           // 1,024: the trailing LF goes with the cut
        {x1023 + "yyyy", x1023},
        {std::string(5000, 'x'), x1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.size());
        MemoryLogFileSystem files;
        DiagnosticLog log(clock_, files);
        ASSERT_EQ(log.StartLog(kFileName), kLogOk);
        log.LogMessage("%s", c.message.c_str());
        log.StopLog();
        EXPECT_EQ(files.Contents(kFileName), kPrefix + c.kept + "\r\r\n");
    }
}

// Several threads log at once; StopLog right after they finish must find every
// line in the file, each thread's lines in the order it logged them.
void LogFromThreads(DiagnosticLog& log, int threads, int linesPerThread) {
    std::vector<std::thread> loggers;
    for (int t = 0; t < threads; ++t) {
        loggers.emplace_back([&log, t, linesPerThread] {
            for (int i = 0; i < linesPerThread; ++i) log.LogMessage("T%d L%d", t, i);
        });
    }
    for (std::thread& logger : loggers) logger.join();
}

void ExpectEveryLineInThreadOrder(const std::vector<std::string>& messages, int threads,
                                  int linesPerThread) {
    std::vector<int> next(threads, 0);
    for (const std::string& message : messages) {
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(message.c_str(), "T%d L%d", &t, &i), 2) << message;
        ASSERT_TRUE(t >= 0 && t < threads) << message;
        ASSERT_EQ(i, next[t]) << "thread " << t << " lost or reordered a line";
        ++next[t];
    }
    for (int t = 0; t < threads; ++t) EXPECT_EQ(next[t], linesPerThread) << "thread " << t;
}

TEST_F(LogTest, StopWritesEveryLineQueuedByEveryThread) {
    ASSERT_EQ(log_.StartLog(kFileName), kLogOk);
    LogFromThreads(log_, 4, 2000);
    EXPECT_EQ(log_.StopLog(), 0);
    EXPECT_FALSE(files_.IsOpen(kFileName));
    ExpectEveryLineInThreadOrder(Messages(), 4, 2000);
}

// While running, each line reaches the file without waiting for the stop: the
// writer wakes for it, writes it and flushes. Alternating log and wait catches
// a lost wake-up.
TEST_F(LogTest, WriterWritesAndFlushesEachLineWhileRunning) {
    ASSERT_EQ(log_.StartLog(kFileName), kLogOk);
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        log_.LogMessage("line %d", i);
        expected.push_back("line " + std::to_string(i));
        ASSERT_TRUE(files_.WaitForFlushes(kFileName, i + 1, std::chrono::seconds(10)))
            << "line " << i << " never reached the file";
        ASSERT_EQ(Messages(), expected);
    }
    log_.StopLog();
}

// The writer holds no lock while it writes: a line logged while the file is
// stuck in a write is queued at once and follows in order.
TEST_F(LogTest, LoggingDoesNotWaitForAWriteInProgress) {
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool writerInside = false;
    bool gateOpen = false;
    files_.SetBeforeWrite([&] {
        std::unique_lock<std::mutex> lock(gateLock);
        writerInside = true;
        gateChanged.notify_all();
        gateChanged.wait(lock, [&] { return gateOpen; });
    });
    ASSERT_EQ(log_.StartLog(kFileName), kLogOk);
    log_.LogMessage("first");
    {
        std::unique_lock<std::mutex> lock(gateLock);
        ASSERT_TRUE(
            gateChanged.wait_for(lock, std::chrono::seconds(10), [&] { return writerInside; }));
    }

    std::future<void> second =
        std::async(std::launch::async, [this] { log_.LogMessage("second"); });
    const bool returned = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> lock(gateLock);
        gateOpen = true;
    }
    gateChanged.notify_all();
    second.wait();
    EXPECT_TRUE(returned) << "LogMessage waited for the writer's file write";

    log_.StopLog();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(LogTest, SlowFileStillReceivesEveryLine) {
    files_.SetWriteDelay(std::chrono::microseconds(50));
    ASSERT_EQ(log_.StartLog(kFileName), kLogOk);
    LogFromThreads(log_, 3, 200);
    log_.StopLog();
    ExpectEveryLineInThreadOrder(Messages(), 3, 200);
}

TEST_F(LogTest, LinesRacingTheStopAreWrittenWholeOrNotAtAll) {
    ASSERT_EQ(log_.StartLog(kFileName), kLogOk);
    std::atomic<bool> go{true};
    std::vector<std::thread> loggers;
    std::atomic<int> logged{0};
    for (int t = 0; t < 2; ++t) {
        loggers.emplace_back([&, t] {
            for (int i = 0; go.load(); ++i) {
                log_.LogMessage("T%d L%d", t, i);
                logged.fetch_add(1);
            }
        });
    }
    while (logged.load() < 500) std::this_thread::yield();
    log_.StopLog();
    go.store(false);
    for (std::thread& logger : loggers) logger.join();

    // Per thread: a gap-free prefix of what it logged, nothing torn.
    std::vector<int> next(2, 0);
    for (const std::string& message : Messages()) {
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(message.c_str(), "T%d L%d", &t, &i), 2) << message;
        ASSERT_EQ(i, next[t]++);
    }
    EXPECT_GE(next[0] + next[1], 500);
}

TEST_F(LogTest, SecondStartChangesNothing) {
    ASSERT_EQ(log_.StartLog(kFileName), kLogOk);
    log_.LogMessage("first");
    EXPECT_EQ(log_.StartLog("Upgrade-other.log"), kLogOk);
    EXPECT_TRUE(log_.IsRunning());
    log_.LogMessage("second");
    log_.StopLog();

    EXPECT_FALSE(files_.Exists("Upgrade-other.log"));
    EXPECT_EQ(files_.OpenCount(kFileName), 1);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(LogTest, CompleteWithoutStartReturnsZeroAndDoesNothing) {
    EXPECT_EQ(log_.StopLog(), 0);
    EXPECT_FALSE(log_.IsRunning());
    EXPECT_FALSE(files_.Exists(kFileName));

    ASSERT_EQ(log_.StartLog(kFileName), kLogOk);
    EXPECT_EQ(log_.StopLog(), 0);
    EXPECT_EQ(log_.StopLog(), 0);  // stopped already
    EXPECT_FALSE(log_.IsRunning());
}

TEST_F(LogTest, DropsLinesWhileNotRunning) {
    log_.LogMessage("before the start");
    EXPECT_FALSE(files_.Exists(kFileName));

    ASSERT_EQ(log_.StartLog(kFileName), kLogOk);
    EXPECT_TRUE(files_.IsOpen(kFileName));
    log_.LogMessage("while running");
    log_.StopLog();
    log_.LogMessage("after the stop");

    EXPECT_EQ(Messages(), std::vector<std::string>{"while running"});
    EXPECT_EQ(files_.WriteCount(kFileName), 1);
}

TEST_F(LogTest, FailedOpenLeavesTheLogStoppedAndTheFileAlone) {
    files_.SetContents(kFileName, "another copy's log");
    files_.HoldElsewhere(kFileName);

    EXPECT_EQ(log_.StartLog(kFileName), kLogFail);
    EXPECT_FALSE(log_.IsRunning());
    log_.LogMessage("lost");
    EXPECT_EQ(log_.StopLog(), 0);
    EXPECT_EQ(files_.Contents(kFileName), "another copy's log");

    // A later start with a free name works.
    EXPECT_EQ(log_.StartLog("Upgrade-free.log"), kLogOk);
    log_.LogMessage("kept");
    log_.StopLog();
    EXPECT_EQ(Messages("Upgrade-free.log"), std::vector<std::string>{"kept"});
}

TEST_F(LogTest, RestartWritesTheNewFile) {
    ASSERT_EQ(log_.StartLog("Upgrade-a.log"), kLogOk);
    log_.LogMessage("a");
    log_.StopLog();
    ASSERT_EQ(log_.StartLog("Upgrade-b.log"), kLogOk);
    log_.LogMessage("b");
    log_.StopLog();

    EXPECT_EQ(Messages("Upgrade-a.log"), std::vector<std::string>{"a"});
    EXPECT_EQ(Messages("Upgrade-b.log"), std::vector<std::string>{"b"});
}

TEST_F(LogTest, DestructionStopsTheLogAfterWritingItsLines) {
    {
        DiagnosticLog log(clock_, files_);
        ASSERT_EQ(log.StartLog(kFileName), kLogOk);
        for (int i = 0; i < 100; ++i) log.LogMessage("line %d", i);
    }
    EXPECT_FALSE(files_.IsOpen(kFileName));
    EXPECT_EQ(Messages().size(), 100u);
}

TEST_F(LogTest, StampIsTakenWhenTheLineIsLogged) {
    ASSERT_EQ(log_.StartLog(kFileName), kLogOk);
    log_.LogMessage("one");
    clock_.Sleep(1000 * 60 * 60 * 15);  // into the next day
    log_.LogMessage("two");
    log_.StopLog();
    EXPECT_EQ(files_.Contents(kFileName),
              "[05/03/2014 09:07:03:045] one\r\r\n[06/03/2014 00:07:03:045] two\r\r\n");
}

// After a batch the writer lets lines gather for a while. Two things end
// that pause early: a batch full enough to be worth writing at once (so a
// flood of lines does not pile up in memory), and the stop. An hour-long
// pause shows both: neither test could finish if it were waited out.
class LogPauseTest : public LogTest {
  protected:
    DiagnosticLog pausingLog_{clock_, files_, std::chrono::hours(1)};

    void StartAndWriteAFirstBatch() {
        ASSERT_EQ(pausingLog_.StartLog(kFileName), kLogOk);
        pausingLog_.LogMessage("first");
        ASSERT_TRUE(files_.WaitForFlushes(kFileName, 1, std::chrono::seconds(10)));
    }
};

TEST_F(LogPauseTest, AFullBatchIsWrittenWithoutWaitingOutThePause) {
    StartAndWriteAFirstBatch();
    // The flood must find the writer inside its pause: a writer that has not
    // got there yet would find the batch full and never wait at all.
    ASSERT_TRUE(pausingLog_.WaitForPauses(1, std::chrono::seconds(10)));
    std::vector<std::string> expected{"first"};
    const std::string filler(100, 'f');
    for (int i = 0; i < 1000; ++i) {  // 1000 x 128 bytes, well over a full batch
        pausingLog_.LogMessage("%d %s", i, filler.c_str());
        expected.push_back(std::to_string(i) + " " + filler);
    }
    EXPECT_TRUE(files_.WaitForFlushes(kFileName, 2, std::chrono::seconds(10)))
        << "a full batch waited for the pause to end";
    pausingLog_.StopLog();
    EXPECT_EQ(Messages(), expected);
}

TEST_F(LogPauseTest, StopEndsThePauseAndWritesWhatGathered) {
    StartAndWriteAFirstBatch();
    pausingLog_.LogMessage("second");
    std::future<void> stopped = std::async(std::launch::async, [this] { pausingLog_.StopLog(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the stop waited for the pause to end";
    EXPECT_FALSE(files_.IsOpen(kFileName));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace tavrin
