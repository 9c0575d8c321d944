// Log files on Linux. There are no share modes here, so the rule "other copies
// may read the open log but not write it" is kept with an advisory lock: every
// copy of the program takes flock(LOCK_EX) on the log it created, and a copy
// that cannot get the lock does not delete the file.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "platform/log_file.h"

namespace tavrin {

class PosixLogFileSystem : public LogFileSystem {
  public:
    // Names are taken inside `folder` (a test's own); empty: the current directory.
    explicit PosixLogFileSystem(std::string folder = std::string());

    // Creates the file new (O_EXCL, so neither an existing file nor a
    // symbolic link under the name is ever opened) and takes its lock. Null
    // when the name is taken or the file cannot be made. The first write
    // that fails (a full disk, a file-size limit) is reported once on
    // standard error; the log goes on without its lines.
    std::unique_ptr<LogFile> OpenLog(const std::string& name) override;

    // Removes the file only when this object created it and no process
    // (this one included) holds its log open now.
    bool DeleteLog(const std::string& name) override;

  private:
    std::string PathOf(const std::string& name) const;

    const std::string folder_;
    std::mutex mutex_;
    std::set<std::string> opened_;  // names this object has created as its log
};

}  // namespace tavrin
