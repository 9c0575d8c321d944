// Whether a program with a given image name is running.
#pragma once

#include <string>

#include "platform/process.h"

namespace tavrin {

// The image name of the media player Lumivox, which holds the device and must
// not be running while its firmware is written.
constexpr const char* kMediaPlayerImage = "lumivox2.exe";

// True when `imageName`'s part after its last backslash begins with
// `pattern`, ASCII letters compared without regard to case. Only the
// pattern's length is compared, so "LUMIVOX2.EXE.old" matches "lumivox2.exe".
bool ImageNameMatches(const std::string& imageName, const std::string& pattern);

// 1 when some running process matches `pattern`, 0 otherwise (also when the
// process list cannot be had).
int IsProcessRunning(ProcessList& processes, const std::string& pattern);

}  // namespace tavrin
