// Drives TavrinUpgradeEmu.exe (or the product, TavrinUpgrade.exe, against
// the test driver) as a person would: starts it with arguments and
// a scenario in a folder of its own, finds its windows, reads them (texts,
// enabled and visible state, progress bars, rectangles) and works them
// (buttons, Escape, the close box, the system menu, message boxes), and reads
// the whole 32-bit exit code. What it sees becomes lines of text that a case
// compares with the lines it expects. Every wait has a limit; running out of
// it throws DriverFailure naming what was awaited.
#pragma once

#include "platform/win32/windows_include.h"
#undef MessageBox

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrin {
namespace wine {

constexpr auto kWaitLimit = std::chrono::seconds(20);
// Emulated, the programs draw 10 to 15 times and work 2 to 3 times slower.
constexpr int kEmulatedWaitScale = 6;

struct DriverFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where the driver works, all under the build folder: build/<preset> holds
// TavrinUpgradeEmu.exe, the cases' folders (ui-cases/) and the screenshots
// (screenshots/, see screenshot.h).
std::wstring BuildFolder();
std::wstring EmuProgram();
// An empty folder for one case, made afresh.
std::wstring FreshCaseFolder(const std::wstring& name);

// UTF-8 <-> UTF-16.
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

// Text `id` of the program's string table, read from TavrinUpgradeEmu.exe.
std::string ProgramText(unsigned id);
// `pattern` with every {NNN} replaced by text NNN and every newline by "\n".
std::string ExpandTexts(const std::string& pattern);

// Fails the case unless windows can be made: a case that needs a display and
// finds none fails, it never skips.
void RequireDisplay();

// Window helpers.
std::string WindowText(HWND hwnd);
std::string ControlText(HWND dialog, int id);
std::string ClassName(HWND hwnd);
// "enabled" or "disabled".
std::string Enabled(HWND dialog, int id);

// One started copy of the program. Terminated if still running when dropped.
class Program {
  public:
    // Starts `program` (by default TavrinUpgradeEmu.exe) in `folder` with
    // TAVRIN_EMU set to `scenario`.
    Program(const std::wstring& folder, const std::string& arguments, const std::string& scenario,
            const std::wstring& program = EmuProgram());
    // Starts `program` in `folder` with no TAVRIN_EMU at all: the product,
    // whose Tavrin is the test driver, reads no variable.
    Program(const std::wstring& folder, const std::string& arguments, const std::wstring& program);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    DWORD ProcessId() const { return processId_; }
    HANDLE Handle() const { return process_; }
    bool Running() const;
    // "" while it runs, else a note of its exit code for a failure message.
    std::string EndedNote() const;

    // The program's visible top-level dialogs.
    std::vector<HWND> Windows(bool visibleOnly = true) const;
    HWND FindMain() const;                   // the main dialog (has control 1003)
    HWND FindStrip(bool visibleOnly) const;  // the progress strip (control 1001 alone)
    HWND FindAbout() const;                  // the About box (its caption)
    HWND FindBox() const;                    // a message box (text control 0xFFFF)

    HWND WaitMain();
    HWND WaitBox();
    HWND WaitAbout();

    // Polls `condition` every 5 ms until it holds; throws naming `what`.
    // Where tools/wine32 runs the 32-bit programs emulated (WINE32_ROUTE is
    // "emulated") every limit is kEmulatedWaitScale times as long.
    void WaitUntil(const std::function<bool()>& condition, const std::string& what,
                   std::chrono::milliseconds limit = kWaitLimit) const;

    // Waits for the end of the process and returns its exit code.
    DWORD WaitExit(std::chrono::milliseconds limit = kWaitLimit);

  private:
    void Start(const std::wstring& folder, const std::string& arguments,
               const std::wstring& program);

    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
};

// The line a message box gives: caption, text and buttons.
std::string DescribeBox(HWND box);
// Presses a box's button: "ok", "yes" or "no".
void AnswerBox(HWND box, const std::string& answer);

// Presses a button the way a click does: BM_CLICK, posted so that a box the
// click opens cannot hold the driver.
void Click(HWND dialog, int id);
void PressEscape(HWND dialog);
void PressCloseBox(HWND dialog);
void ChooseSystemMenuItem(HWND dialog, unsigned command);

// The log files in `folder`: name and bytes.
std::vector<std::pair<std::string, std::string>> LogFiles(const std::wstring& folder);

}  // namespace wine
}  // namespace tavrin
