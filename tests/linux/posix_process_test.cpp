// Linux process pieces: the machine-wide single-instance mutex, the priority
// raise, the process list, and the real clock.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "other_process.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_process_host.h"
#include "platform/posix/posix_process_list.h"

namespace tavrin {
namespace {

// A process that takes the mutex `name` and keeps it until Release().
class MutexHolder {
  public:
    explicit MutexHolder(const std::string& name) {
        if (pipe(ready_) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready_[0]);
            close(release_[1]);  // or the read below never sees the parent's end close
            PosixProcessHost host;
            bool alreadyExists = true;
            const char state =
                host.CreateSingleInstanceMutex(name, &alreadyExists) && !alreadyExists ? 'y' : 'n';
            (void)!write(ready_[1], &state, 1);
            char done;
            (void)!read(release_[0], &done, 1);  // returns when the parent closes its end
            _exit(0);
        }
        close(ready_[1]);
        close(release_[0]);
        char state = 'n';
        took_ = pid_ > 0 && read(ready_[0], &state, 1) == 1 && state == 'y';
        close(ready_[0]);
    }

    ~MutexHolder() { Release(); }

    bool Took() const { return took_; }

    void Release() {
        if (pid_ <= 0) return;
        close(release_[1]);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool took_ = false;
};

// 0: took the mutex; 1: was told it exists; 2: failed.
int TryMutexInOtherProcess(const std::string& name) {
    return RunInOtherProcess([&name] {
        PosixProcessHost host;
        bool alreadyExists = false;
        if (!host.CreateSingleInstanceMutex(name, &alreadyExists)) return 2;
        return alreadyExists ? 1 : 0;
    });
}

std::string UniqueName(const std::string& base) {
    return base + "-" + std::to_string(getpid()) + "-" + std::to_string(std::time(nullptr));
}

TEST(PosixProcessHostTest, MutexIsSeenByOtherProcessesUntilItsHolderEnds) {
    const std::string names[] = {
        UniqueName("Global\\{tavrin-test}"),
        UniqueName(std::string(300, 'n')),  // longer than a socket name can be
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        MutexHolder holder(name);
        ASSERT_TRUE(holder.Took());
        EXPECT_EQ(TryMutexInOtherProcess(name), 1);
        EXPECT_EQ(TryMutexInOtherProcess(name + "-other"), 0);
        holder.Release();
        EXPECT_EQ(TryMutexInOtherProcess(name), 0) << "not freed with its holder";
    }
}

TEST(PosixProcessHostTest, SecondCreateInTheSameProcessReportsExisting) {
    const std::string name = UniqueName("tavrin-same-process");
    EXPECT_EQ(RunInOtherProcess([&name] {
                  PosixProcessHost host;
                  bool first = true;
                  bool second = false;
                  if (!host.CreateSingleInstanceMutex(name, &first) || first) return 1;
                  if (!host.CreateSingleInstanceMutex(name, &second) || !second) return 2;
                  return 0;
              }),
              0);
}

TEST(PosixProcessHostTest, RaisePriorityNeverLowersIt) {
    // In other processes, so the test run keeps its own priority.
    const int result = RunInOtherProcess([] {
        const int before = getpriority(PRIO_PROCESS, 0);
        PosixProcessHost().RaisePriority();
        const int after = getpriority(PRIO_PROCESS, 0);
        if (after > before) return 1;
        if (geteuid() == 0 && after > -10) return 2;
        return 0;
    });
    EXPECT_EQ(result, 0);

    if (geteuid() == 0) {
        EXPECT_EQ(RunInOtherProcess([] {
                      setpriority(PRIO_PROCESS, 0, -15);
                      PosixProcessHost().RaisePriority();
                      return getpriority(PRIO_PROCESS, 0) == -15 ? 0 : 1;
                  }),
                  0);
    }
}

TEST(PosixProcessListTest, ListsThisProcess) {
    std::ifstream comm("/proc/self/comm");
    std::string self;
    ASSERT_TRUE(std::getline(comm, self));
    const std::vector<std::string> names = PosixProcessList().RunningProcessImageNames();
    EXPECT_NE(std::find(names.begin(), names.end(), self), names.end());
}

// Now() keeps the last second's local fields per thread; every reading must
// still be the local time of a second around the call, also on the calls
// after the second has turned. The loop runs until it has seen a turn.
TEST(PosixClockTest, ReportsTheLocalTimeToTheMillisecondAcrossASecondsTurn) {
    PosixClock clock;
    // Not time(): it reads a coarser clock that can lag a few ms behind.
    auto seconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    auto matches = [](const LocalTime& now, std::time_t t) {
        std::tm local{};
        localtime_r(&t, &local);
        return now.year == local.tm_year + 1900 && now.month == local.tm_mon + 1 &&
               now.day == local.tm_mday && now.hour == local.tm_hour &&
               now.minute == local.tm_min && now.second == local.tm_sec;
    };

    const std::time_t first = seconds();
    int turns = 0;
    for (int reading = 0; reading < 1500 && turns < 2; ++reading) {
        const std::time_t before = seconds();
        const LocalTime now = clock.Now();
        const std::time_t after = seconds();
        ASSERT_TRUE(matches(now, before) || matches(now, after)) << "reading " << reading;
        ASSERT_GE(now.milliseconds, 0);
        ASSERT_LE(now.milliseconds, 999);
        if (before != first) ++turns;  // a reading or two past the turn
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(turns, 2) << "the second never turned";
}

TEST(PosixClockTest, SleepBlocksForTheTimeAsked) {
    PosixClock clock;
    const auto start = std::chrono::steady_clock::now();
    clock.Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace tavrin
