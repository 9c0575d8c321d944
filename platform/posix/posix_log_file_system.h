// Log files on Linux. There are no share modes here, so the rule "other copies
// may read the open log but not write it" is kept with an advisory lock: every
// copy of the program takes flock(LOCK_EX) on its log, and a copy that cannot
// get the lock neither empties nor deletes the file.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "platform/log_file.h"

namespace tavrin {

class PosixLogFileSystem : public LogFileSystem {
  public:
    // Opens without truncating and without following a symbolic link, takes
    // the lock, and only then empties the file. Null (file untouched) when
    // another process holds the lock, the file cannot be opened, or the name
    // is a symbolic link or anything but a plain file with a single link.
    std::unique_ptr<LogFile> OpenLog(const std::string& name) override;

    // Removes the file only when this object opened it earlier and no process
    // (this one included) holds its log open now.
    bool DeleteLog(const std::string& name) override;

  private:
    std::mutex mutex_;
    std::set<std::string> opened_;  // names this object has had as its log
};

}  // namespace tavrin
