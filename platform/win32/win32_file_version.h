// The fixed file version record of an executable on disk: the running one's
// (Win32Resources) or the product's beside the query.
#pragma once

#include <string>

#include "platform/resources.h"

namespace tavrin {

// GetFileVersionInfoW (its first 256 bytes) + VerQueryValueW("\\") on `path`.
// False when the file or its record cannot be read.
bool ReadFileVersionRecord(const std::wstring& path, FixedFileVersion* out);

// The running executable's full path, however long; empty on failure.
std::wstring RunningExecutablePath();

}  // namespace tavrin
