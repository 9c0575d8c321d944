// Log files on Windows: a CRT text stream opened with a share flag.
#pragma once

#include "platform/log_file.h"

namespace tavrin {

class Win32LogFileSystem : public LogFileSystem {
  public:
    // _fsopen(name, "w+", _SH_DENYWR) as a text stream: other processes may
    // read the log while it is open but not write it. The share check comes
    // before the truncation, so a refused open leaves the file as it was.
    std::unique_ptr<LogFile> OpenLog(const std::string& name) override;

    // DeleteFileA; fails on a file another copy has open for its log.
    bool DeleteLog(const std::string& name) override;
};

}  // namespace tavrin
