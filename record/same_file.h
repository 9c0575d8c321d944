// Whether two paths name one file, however they are spelled: the recording,
// the replayed recording and the emulator's state and trace files must never
// be one file doing two jobs.
#pragma once

#include <string>

namespace tavrin {

// True when `a` and `b` (UTF-8 on Windows, bytes elsewhere) are the same
// existing file (the same file identity: a link, another spelling, another
// case where the system ignores it), or, when either does not exist yet, the
// same absolute path once "." and ".." are resolved.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace tavrin
