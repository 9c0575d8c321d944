/*
 * Reads environment text and shows an error box through the wide Windows calls, while callers see
 * only UTF-8. Reading ends in Utf8Text and showing starts with WideText; both converters ask for
 * the size first, then fill a string of that size.
 */
#include "platform/win32/win32_environment.h"

#include "platform/win32/windows_include.h"

namespace tavrin {

std::string EnvironmentText(const wchar_t* name) {
    // The size asked for includes the terminating zero; the value may change
    // between the two calls, so ask again until it fits.
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD size =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (size == 0) return std::string();  // not set, or empty
        // On success the count leaves out the terminating zero; for a short buffer it includes it.
        // A 300-character value first gives 301, the buffer grows to 301, and the next call gives
        // 300, which fits.
        if (size < value.size()) {
            value.resize(size);
            return Utf8Text(value);
        }
        value.assign(size, L'\0');
    }
}

std::wstring WideText(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    // The explicit length keeps a terminating zero out of the count. A failed conversion gives 0
    // and so an empty string.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            size);
    return wide;
}

std::string Utf8Text(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                            size, nullptr, nullptr);
    return utf8;
}

void ShowStartError(const std::string& caption, const std::string& text) {
    MessageBoxW(nullptr, WideText(text).c_str(), WideText(caption).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace tavrin
