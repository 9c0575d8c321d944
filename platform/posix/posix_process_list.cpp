/*
 * Reads comm for each all-digit entry of /proc, in one pass; a /proc that cannot be opened gives
 * an empty list.
 */
#include "platform/posix/posix_process_list.h"

#include <dirent.h>

#include <cctype>
#include <fstream>

namespace tavrin {

namespace {

bool IsProcessDirectory(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name) {
        // isdigit is undefined for negative char values, hence the cast.
        if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> PosixProcessList::RunningProcessImageNames() {
    std::vector<std::string> names;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return names;
    while (const dirent* entry = readdir(proc)) {
        if (!IsProcessDirectory(entry->d_name)) continue;
        std::ifstream comm(std::string("/proc/") + entry->d_name + "/comm");
        std::string name;
        // If the process has ended since readdir, the open or read fails and nothing is added.
        if (std::getline(comm, name)) names.push_back(name);
    }
    closedir(proc);
    return names;
}

}  // namespace tavrin
