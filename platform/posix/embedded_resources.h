// Resources for the Linux build: the string table, version numbers and
// firmware image that the Windows executable carries, compiled in.
#pragma once

#include <string>

#include "platform/resources.h"
#include "res/texts.h"

namespace tavrin {

class EmbeddedResources : public Resources {
  public:
    explicit EmbeddedResources(std::string applicationName = TAVRIN_EXE_BASE_NAME);

    std::string LoadText(unsigned id) override;
    bool ReadFixedFileVersion(FixedFileVersion* out) override;
    ImageResource FindImage() override;
    std::string ApplicationName() override;

  private:
    std::string applicationName_;
};

}  // namespace tavrin
