// Log files on Windows: a CRT text stream on a file created new, shared for reading only.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/log_file.h"

namespace tavrin {

class Win32LogFileSystem : public LogFileSystem {
  public:
    // CreateFileA(name, CREATE_NEW, FILE_SHARE_READ) as a text stream: a
    // file that exists is left as it is; other processes may read the log
    // while it is open but not write it.
    std::unique_ptr<LogFile> OpenLog(const std::string& name) override;

    // DeleteFileA, only when the name still leads to the file this object
    // created (its volume and file index: a log moved or removed while the
    // run went on may have been replaced by a later run's); fails on a file
    // another copy has open for its log.
    bool DeleteLog(const std::string& name) override;

  private:
    struct FileIdentity {
        std::uint32_t volume;
        std::uint64_t index;
        bool operator==(const FileIdentity& other) const {
            return volume == other.volume && index == other.index;
        }
    };

    std::mutex mutex_;
    std::map<std::string, FileIdentity> created_;  // names this object created as its log
};

}  // namespace tavrin
