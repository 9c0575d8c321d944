/*
 * Finds the threads a call leaves behind by comparing the kernel's task list before and after it.
 * Run adds the new ids to watched_, and AnyRunning drops those whose task entry is gone.
 */
#include "platform/console/thread_watch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace tavrin {

std::set<pid_t> CurrentThreadIds() {
    std::set<pid_t> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return ids;
    while (const dirent* entry = readdir(tasks)) {
        // Skips the "." and ".." entries; thread ids start with a digit.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        ids.insert(static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)));
    }
    closedir(tasks);
    return ids;
}

void ThreadWatch::Run(const std::function<void()>& call) {
    const std::set<pid_t> before = CurrentThreadIds();
    call();
    // A thread that ended before this second listing is not watched.
    for (pid_t id : CurrentThreadIds())
        if (before.count(id) == 0) watched_.insert(id);
}

bool ThreadWatch::AnyRunning() {
    // An ended thread leaves the task list at once, joined or not.
    for (auto it = watched_.begin(); it != watched_.end();) {
        struct stat info;
        const std::string path = "/proc/self/task/" + std::to_string(*it);
        if (stat(path.c_str(), &info) == 0)
            ++it;
        else
            it = watched_.erase(it);
    }
    return !watched_.empty();
}

}  // namespace tavrin
