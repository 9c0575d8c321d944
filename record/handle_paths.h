// Which path each open handle was opened with, so that a close or a request
// on a handle can be written (or matched) with the path it belongs to. Any
// thread may use it.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/types.h"

namespace tavrin {

class HandlePaths {
  public:
    void Add(OsHandle handle, const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_[handle] = path;
    }

    // The handle's path; empty for a handle that was never opened.
    std::string Of(OsHandle handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = paths_.find(handle);
        return it == paths_.end() ? std::string() : it->second;
    }

    // The handle's path, forgotten from now on (the handle was closed).
    std::string Take(OsHandle handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = paths_.find(handle);
        if (it == paths_.end()) return std::string();
        std::string path = std::move(it->second);
        paths_.erase(it);
        return path;
    }

  private:
    std::mutex mutex_;
    std::map<OsHandle, std::string> paths_;
};

}  // namespace tavrin
