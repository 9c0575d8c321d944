// Log files on Windows: a CRT text stream on a file created new, shared for reading only.
#pragma once

#include "platform/log_file.h"

namespace tavrin {

class Win32LogFileSystem : public LogFileSystem {
  public:
    // CreateFileA(name, CREATE_NEW, FILE_SHARE_READ) as a text stream: a
    // file that exists is left as it is; other processes may read the log
    // while it is open but not write it.
    std::unique_ptr<LogFile> OpenLog(const std::string& name) override;

    // DeleteFileA; fails on a file another copy has open for its log.
    bool DeleteLog(const std::string& name) override;
};

}  // namespace tavrin
