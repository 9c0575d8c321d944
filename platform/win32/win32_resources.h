// Resources read from the running executable's own file.
#pragma once

#include <string>

#include "platform/resources.h"

namespace tavrin {

class Win32Resources : public Resources {
  public:
    std::string LoadText(unsigned id) override;
    bool ReadFixedFileVersion(FixedFileVersion* out) override;
    ImageResource FindImage() override;
    std::string ApplicationName() override;
};

// The file name without directory and extension: "C:\x\TavrinUpgrade.exe"
// gives "TavrinUpgrade".
std::string ExecutableBaseName(const std::string& path);

}  // namespace tavrin
