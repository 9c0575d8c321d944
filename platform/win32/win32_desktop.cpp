#include "platform/win32/win32_desktop.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef MessageBox

namespace tavrin {

int Win32Desktop::MessageBox(const std::string& text, const std::string* caption, unsigned style) {
    return MessageBoxA(nullptr, text.c_str(), caption != nullptr ? caption->c_str() : nullptr,
                       style);
}

int Win32Desktop::SystemMetric(int index) {
    return GetSystemMetrics(index);
}

}  // namespace tavrin
