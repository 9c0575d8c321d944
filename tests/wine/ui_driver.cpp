/*
 * Drives a Windows dialog program from outside, as a user would. `Program` starts the process and
 * keeps its handle and id; its finders list the top-level dialogs of that id and tell them apart
 * by control ids and captions, and its waits poll the finders until a window turns up or the
 * process ends. The free functions then work on the window handles: reads are sent with a time
 * limit, while clicks and keys are posted and return at once. After posting input, a caller
 * therefore has to wait for its effect before reading the result.
 */
#include "wine/ui_driver.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tavrin {
namespace wine {
namespace {

constexpr int kBoxTextId = 0xFFFF;  // the static text of a message box
constexpr const char* kAboutCaptionStart = "About ";
constexpr unsigned kAnswerLimitMs = 5000;

// Cuts at the last separator of either kind: `C:\a\b.exe` gives `C:\a`. A bare name has no
// separator and gives `.`, the current folder.
std::wstring Parent(const std::wstring& path) {
    const std::wstring::size_type slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

std::wstring OwnPath() {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    return std::wstring(path.data(), length);
}

// Works depth first, because RemoveDirectoryW only removes an empty folder. Failures are not
// reported here; FreshCaseFolder notices them when the folder it wants to create still exists.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Without this the recursion would enter the folder itself and its parent. In a
            // do-while, `continue` still runs FindNextFileW, so the search moves on.
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        // Closed before the folder is removed, since an open search keeps the folder in use.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// Travels through the LPARAM of EnumWindows: the first two fields are the filter, `found` collects
// the result.
struct Search {
    DWORD processId;
    bool visibleOnly;
    std::vector<HWND> found;
};

// Returns TRUE for rejected windows too, because FALSE would end the enumeration early.
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner != search->processId) return TRUE;
    if (search->visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
    // The window class of standard dialogs, which message boxes share.
    if (ClassName(hwnd) != "#32770") return TRUE;
    search->found.push_back(hwnd);
    return TRUE;
}

bool HasControl(HWND dialog, int id) {
    return GetDlgItem(dialog, id) != nullptr;
}

// With a start position of 0, rfind can only match at the beginning, so this is a prefix test.
bool IsAbout(HWND hwnd) {
    return WindowText(hwnd).rfind(kAboutCaptionStart, 0) == 0;
}

}  // namespace

std::wstring BuildFolder() {
    // The driver is build/<preset>/tests/tavrin_ui_driver.exe.
    return Parent(Parent(OwnPath()));
}

std::wstring EmuProgram() {
    return BuildFolder() + L"\\TavrinUpgradeEmu.exe";
}

std::wstring FreshCaseFolder(const std::wstring& name) {
    const std::wstring cases = BuildFolder() + L"\\ui-cases";
    // The result is ignored because the folder usually exists from an earlier case. If it really
    // cannot be made, creating the case folder below fails and throws.
    CreateDirectoryW(cases.c_str(), nullptr);
    const std::wstring folder = cases + L"\\" + name;
    RemoveTree(folder);
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        throw DriverFailure("cannot make the case folder " + Narrow(folder));
    }
    return folder;
}

std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    // The first call only measures. As the length is passed explicitly, no terminator is counted;
    // a length of 0 would be an error, hence the early return for empty text.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], size);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string narrow(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &narrow[0], size, nullptr,
                        nullptr);
    return narrow;
}

// Loads the program once, as data, so none of its code runs, and keeps the module for later calls.
// An id without a string leaves the zeroed buffer and gives an empty text.
std::string ProgramText(unsigned id) {
    static HMODULE module = LoadLibraryExW(EmuProgram().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) throw DriverFailure("cannot read the texts of TavrinUpgradeEmu.exe");
    char text[1024] = {};
    LoadStringA(module, id, text, sizeof text);
    return text;
}

// Replaces each `{id}` by the program's own string: `{12}!` becomes string 12 followed by `!`. A
// `{` with no closing brace after it is copied as it stands.
std::string ExpandTexts(const std::string& pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{') {
            const std::size_t end = pattern.find('}', i);
            if (end != std::string::npos) {
                out += ProgramText(unsigned(std::atoi(pattern.substr(i + 1, end - i - 1).c_str())));
                // The loop's own increment then steps past the closing brace.
                i = end;
                continue;
            }
        }
        out += pattern[i];
    }
    // Done after the expansion, so that line breaks inside the program's strings are escaped as
    // well.
    std::string escaped;
    for (char c : out) {
        if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

void RequireDisplay() {
    HWND trial = CreateWindowExA(0, "STATIC", "probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    if (trial == nullptr || GetSystemMetrics(SM_CXSCREEN) <= 0) {
        throw DriverFailure("no display: these cases need one (run them under xvfb-run)");
    }
    DestroyWindow(trial);
}

std::string WindowText(HWND hwnd) {
    // With a limit: a program that hangs must fail its case, not hold the
    // whole table.
    char text[1024] = {};
    DWORD_PTR copied = 0;
    // The call returns 0 for a time-out and for a window that has gone. IsWindow separates them: a
    // window that closed meanwhile reads as empty text, so a finder polling at that moment just
    // sees no match.
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                             SMTO_NORMAL, kAnswerLimitMs, &copied) &&
        IsWindow(hwnd)) {
        throw DriverFailure("a window of the program did not answer WM_GETTEXT within " +
                            std::to_string(kAnswerLimitMs) + " ms");
    }
    return text;
}

std::string ControlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr ? WindowText(control) : std::string("<none>");
}

std::string ClassName(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// A missing control reads as disabled too, since IsWindowEnabled gives FALSE for a null handle.
std::string Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) ? "enabled" : "disabled";
}

Program::Program(const std::wstring& folder, const std::string& arguments,
                 const std::string& scenario, const std::wstring& program) {
    // The child inherits this process's environment, so the variable must be set before Start.
    SetEnvironmentVariableW(L"TAVRIN_EMU", Widen(scenario).c_str());
    Start(folder, arguments, program);
}

Program::Program(const std::wstring& folder, const std::string& arguments,
                 const std::wstring& program) {
    // Removes what an earlier Program with a scenario left in this process, which the child would
    // otherwise inherit.
    SetEnvironmentVariableW(L"TAVRIN_EMU", nullptr);
    Start(folder, arguments, program);
}

void Program::Start(const std::wstring& folder, const std::string& arguments,
                    const std::wstring& program) {
    // The quotes keep a path with spaces together as the first argument. CreateProcessW may write
    // into the command line, so it gets a modifiable buffer.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) commandLine += L" " + Widen(arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &info)) {
        throw DriverFailure("cannot start " + Narrow(program) + " (error " +
                            std::to_string(GetLastError()) + ")");
    }
    // Only the process handle is kept. While it is open Windows does not reuse the process id, so
    // the window search cannot match a stranger.
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    processId_ = info.dwProcessId;
    WaitForInputIdle(process_, 5000);
}

Program::~Program() {
    if (Running()) {
        TerminateProcess(process_, 0xDEAD);
        // TerminateProcess only starts the ending. Waiting lets the process release its files
        // before the next case clears its folder.
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

bool Program::Running() const {
    return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

// Empty while the program runs, so it can be appended to a message as it is. An exit code of 3
// shows as `0x00000003`.
std::string Program::EndedNote() const {
    if (Running()) return "";
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    char text[64];
    std::snprintf(text, sizeof text, ": the program has ended with 0x%08lX",
                  static_cast<unsigned long>(code));
    return text;
}

std::vector<HWND> Program::Windows(bool visibleOnly) const {
    Search search{processId_, visibleOnly, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND Program::FindMain() const {
    for (HWND hwnd : Windows()) {
        if (HasControl(hwnd, 1003)) return hwnd;
    }
    return nullptr;
}

// The main dialog is ruled out by control 1003, so having 1001 alone is what counts.
HWND Program::FindStrip(bool visibleOnly) const {
    for (HWND hwnd : Windows(visibleOnly)) {
        if (HasControl(hwnd, 1001) && !HasControl(hwnd, 1003)) return hwnd;
    }
    return nullptr;
}

HWND Program::FindAbout() const {
    for (HWND hwnd : Windows()) {
        if (IsAbout(hwnd)) return hwnd;
    }
    return nullptr;
}

HWND Program::FindBox() const {
    for (HWND hwnd : Windows()) {
        // IsAbout comes last because it sends a message to the window and may wait for the answer;
        // the other tests do not.
        if (HasControl(hwnd, kBoxTextId) && !HasControl(hwnd, 1003) && !IsAbout(hwnd)) return hwnd;
    }
    return nullptr;
}

void Program::WaitUntil(const std::function<bool()>& condition, const std::string& what,
                        std::chrono::milliseconds limit) const {
    static const bool emulated = [] {
        char route[16] = {};
        const DWORD length = GetEnvironmentVariableA("WINE32_ROUTE", route, sizeof route);
        return length < sizeof route && std::string(route) == "emulated";
    }();
    // `limit` is a copy, so the scaled value also appears in the time-out message.
    if (emulated) limit *= kEmulatedWaitScale;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // Every condition is about the program's windows or its life: once
        // it has ended, what has not come will not.
        const bool ended = !Running();
        // The condition may have come true between the loop's test and the program's end. WaitExit
        // relies on this: a process ending just then counts as success, not as a failure.
        if (ended && condition()) return;
        if (ended) throw DriverFailure("no " + what + EndedNote());
        if (std::chrono::steady_clock::now() > deadline) {
            throw DriverFailure("waited " + std::to_string(limit.count()) + " ms for " + what);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

HWND Program::WaitMain() {
    HWND found = nullptr;
    // The lambda stores each attempt in `found`, so the handle returned is the very one that
    // satisfied the wait.
    WaitUntil([&] { return (found = FindMain()) != nullptr; }, "the main dialog");
    return found;
}

HWND Program::WaitBox() {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindBox()) != nullptr; }, "a message box");
    return found;
}

HWND Program::WaitAbout() {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindAbout()) != nullptr; }, "the About box");
    return found;
}

DWORD Program::WaitExit(std::chrono::milliseconds limit) {
    WaitUntil([&] { return !Running(); }, "the program's exit", limit);
    DWORD code = 0;
    // The exit code can still be read after the end because the destructor is what closes the
    // handle.
    GetExitCodeProcess(process_, &code);
    return code;
}

// Gives one comparable line. Buttons follow the table's order, not their place on screen, and
// hidden ones are left out; a text of `a`, CR, LF, `b` comes out as `a\nb` with a literal
// backslash.
std::string DescribeBox(HWND box) {
    std::string buttons;
    const struct {
        int id;
        const char* name;
    } kButtons[] = {{IDOK, "OK"}, {IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    for (const auto& button : kButtons) {
        HWND control = GetDlgItem(box, button.id);
        if (control == nullptr || !IsWindowVisible(control)) continue;
        if (!buttons.empty()) buttons += ",";
        buttons += button.name;
    }
    std::string text = ControlText(box, kBoxTextId);
    std::string escaped;
    for (char c : text) {
        if (c == '\r') continue;
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return "box caption='" + WindowText(box) + "' text='" + escaped + "' buttons=" + buttons;
}

// Any answer other than `yes` or `no` presses OK. Click throws if the box lacks that button.
void AnswerBox(HWND box, const std::string& answer) {
    const int id = answer == "yes" ? IDYES : answer == "no" ? IDNO : IDOK;
    Click(box, id);
}

void Click(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) throw DriverFailure("no control " + std::to_string(id) + " to press");
    // Posted, not sent: a click that opens a modal box would hold a sent message until that box
    // closed, and the driver could never answer it.
    PostMessageA(control, BM_CLICK, 0, 0);
}

void PressEscape(HWND dialog) {
    // The dialog's loop turns Escape into IDCANCEL, as IsDialogMessage does
    // for a key pressed in the dialog.
    PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageA(dialog, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u));
}

void PressCloseBox(HWND dialog) {
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void ChooseSystemMenuItem(HWND dialog, unsigned command) {
    PostMessageA(dialog, WM_SYSCOMMAND, command, 0);
}

// Returns name and raw bytes in the order the search yields them, unsorted. A log that cannot be
// opened is still listed, with empty content.
std::vector<std::pair<std::string, std::string>> LogFiles(const std::wstring& folder) {
    std::vector<std::pair<std::string, std::string>> logs;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\Upgrade-*.log").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return logs;
    do {
        const std::wstring path = folder + L"\\" + found.cFileName;
        std::string bytes;
        // Readers are let in while the program writes its log.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char buffer[4096];
            DWORD read = 0;
            while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
                bytes.append(buffer, read);
            }
            CloseHandle(file);
        }
        logs.emplace_back(Narrow(found.cFileName), bytes);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return logs;
}

}  // namespace wine
}  // namespace tavrin
