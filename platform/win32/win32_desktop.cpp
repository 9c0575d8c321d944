/*
 * Forwards message boxes and metric queries straight to the Win32 calls.
 */
#include "platform/win32/win32_desktop.h"

#include "platform/win32/windows_include.h"

namespace tavrin {

// A null caption is passed on as null, which Windows titles "Error".
int Win32Desktop::MessageBox(const std::string& text, const std::string* caption, unsigned style) {
    return MessageBoxA(nullptr, text.c_str(), caption != nullptr ? caption->c_str() : nullptr,
                       style);
}

int Win32Desktop::SystemMetric(int index) {
    return GetSystemMetrics(index);
}

}  // namespace tavrin
