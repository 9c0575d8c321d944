// A system DLL loaded by name for the life of the object, with typed lookups
// of its procedures, so each run-time function is declared once with its
// real signature (decltype of the SDK's declaration).
#pragma once

namespace tavrin {

class Win32Library {
  public:
    explicit Win32Library(const char* name);  // LoadLibraryA
    ~Win32Library();                          // FreeLibrary
    Win32Library(Win32Library&& other) noexcept;
    Win32Library& operator=(Win32Library&& other) noexcept;
    Win32Library(const Win32Library&) = delete;
    Win32Library& operator=(const Win32Library&) = delete;

    bool Loaded() const { return module_ != nullptr; }

    // GetProcAddress as `Fn`, e.g. Find<decltype(&::SetupDiEnumDeviceInfo)>(
    // "SetupDiEnumDeviceInfo"); null when the library or the name is missing.
    template <typename Fn>
    Fn Find(const char* name) const {
        return reinterpret_cast<Fn>(FindProc(name));
    }

  private:
    // void (*)(void) converts to any function pointer type without a warning.
    using Proc = void (*)(void);
    Proc FindProc(const char* name) const;

    void* module_;  // HMODULE
};

}  // namespace tavrin
