// The file where the emulated device keeps its firmware version between runs:
// one line of eight hex digits.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

class FirmwareStore {
  public:
    explicit FirmwareStore(std::string path) : path_(std::move(path)) {}

    // Reads the stored version into *version. A missing file is created
    // holding *version as it is. False, with *error naming the key, when the
    // file cannot be read, does not hold a version or cannot be created.
    bool Load(std::uint32_t* version, std::string* error);

    // Replaces the stored version: a new file written beside it and renamed
    // over it, so that the file always holds a whole version. A failed save
    // is not reported and leaves the old file as it was: the device goes on
    // with the new version in memory.
    void Save(std::uint32_t version);

  private:
    std::string path_;
};

}  // namespace tavrin
