// The three standard descriptors of a program that may have been started with
// some of them closed (`<&-`, `>&-`).
#pragma once

namespace tavrin {

// Gives each of descriptors 0, 1 and 2 that is closed to /dev/null (read-only
// for 0, write-only for 1 and 2). Call first thing in main: a descriptor the
// program opens later (a pipe, the trace file) must never take one of those
// numbers, or the console's lines would land in it, or standard input would
// read from it. False when one cannot be filled; the caller should not go on.
bool AttachClosedStandardStreams();

}  // namespace tavrin
