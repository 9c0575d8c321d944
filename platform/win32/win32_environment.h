// Environment variables of the programs that may read any (the emulator-backed
// program and the maintainer's recorder; the product reads none), and the
// texts they show, in UTF-8. A path in a profile folder can hold characters
// that the ANSI code page lacks; the narrow API would turn them into '?'.
#pragma once

#include <string>

namespace tavrin {

// The variable's value in UTF-8; empty when it is not set.
std::string EnvironmentText(const wchar_t* name);

// UTF-8 to UTF-16 and back; bytes that are not UTF-8 become U+FFFD.
std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const std::wstring& wide);

// Shows `text` (UTF-8) in an error box captioned `caption`, for a program that
// refuses to start.
void ShowStartError(const std::string& caption, const std::string& text);

}  // namespace tavrin
