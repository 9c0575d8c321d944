/*
 * Ties a loaded module to one owning object: a move hands the module over, and the destructor of
 * the final owner frees it.
 */
#include "platform/win32/win32_library.h"

#include "platform/win32/windows_include.h"

namespace tavrin {

Win32Library::Win32Library(const char* name) : module_(LoadLibraryA(name)) {}

Win32Library::~Win32Library() {
    if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

Win32Library::Win32Library(Win32Library&& other) noexcept : module_(other.module_) {
    other.module_ = nullptr;
}

Win32Library& Win32Library::operator=(Win32Library&& other) noexcept {
    // Without this check a self-move would free the module and then forget it.
    if (this != &other) {
        if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
        module_ = other.module_;
        other.module_ = nullptr;
    }
    return *this;
}

Win32Library::Proc Win32Library::FindProc(const char* name) const {
    // Null after a failed load or a move; the procedure then counts as missing.
    if (module_ == nullptr) return nullptr;
    return reinterpret_cast<Proc>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

}  // namespace tavrin
