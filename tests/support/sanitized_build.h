// Whether this build runs under a sanitizer. Its run-time wants what the
// program alone does not (descriptors of its own, shadow memory), so a test
// of the program's own limits cannot hold it to them.
#pragma once

namespace tavrin {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

}  // namespace tavrin
