// Log files on Linux. There are no share modes here, so the rule "other copies
// may read the open log but not write it" is kept with an advisory lock: every
// copy of the program takes flock(LOCK_EX) on the log it created, and a copy
// that cannot get the lock does not delete the file.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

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

    // Removes the file only when this object created it, the name still
    // leads to that very file (a log removed while the run went on may have
    // been replaced by a later run's), and no process (this one included)
    // holds its log open now.
    bool DeleteLog(const std::string& name) override;

  private:
    std::string PathOf(const std::string& name) const;

    const std::string folder_;
    std::mutex mutex_;
    // Names this object has created as its log, with the file's identity
    // (device, inode) when it was made.
    std::map<std::string, std::pair<dev_t, ino_t>> opened_;
};

}  // namespace tavrin
