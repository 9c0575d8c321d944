// The view's contract (support/view_contract.h) kept by the Win32 user
// interface on the executable's own templates: what is up is read back from
// the windows of this process. Needs a display (Xvfb under wine); skipped
// without one.

// clang-format off
#include "platform/win32/win32_main_view.h"  // windows.h first
// clang-format on

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/win32_user_interface.h"
#include "res/resource_ids.h"
#include "res/texts.h"
#include "support/view_contract.h"

namespace tavrin {
namespace {

using namespace view_contract;

bool IsDialogClass(HWND hwnd) {
    char name[16] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return std::string(name) == "#32770";
}

BOOL CALLBACK CollectDialog(HWND hwnd, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (process == GetCurrentProcessId() && IsDialogClass(hwnd))
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}

// The top-level dialog-class windows of this process, on any thread: the
// main dialog, its About box, the strip, message boxes.
std::vector<HWND> DialogsOfProcess() {
    std::vector<HWND> found;
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// About boxes the hook was asked to make on the hooked thread. Each is
// refused at once, so that no box waits for a person; being asked is what
// the contract forbids.
int gAboutBoxesAsked = 0;

LRESULT CALLBACK RefuseAboutBoxes(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTA* made = reinterpret_cast<const CBT_CREATEWNDA*>(lParam)->lpcs;
        const bool named = made->lpszName != nullptr && HIWORD(made->lpszName) != 0;
        if ((made->style & WS_CHILD) == 0 && named &&
            std::strcmp(made->lpszName, TAVRIN_TEXT_ABOUT_CAPTION) == 0) {
            ++gAboutBoxesAsked;
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class Win32BackEnd {
  public:
    static bool Available(std::string* why) {
        HWND trial = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        if (trial == nullptr) {
            *why = "no display to create windows on";
            return false;
        }
        DestroyWindow(trial);
        return true;
    }

    // The dialog's thread is the test's: the About box is made there.
    Win32BackEnd()
        : hook_(SetWindowsHookExA(WH_CBT, RefuseAboutBoxes, nullptr, GetCurrentThreadId())) {
        gAboutBoxesAsked = 0;
        EXPECT_NE(hook_, nullptr);
    }
    ~Win32BackEnd() {
        if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    }
    Win32BackEnd(const Win32BackEnd&) = delete;
    Win32BackEnd& operator=(const Win32BackEnd&) = delete;

    UserInterface& Ui() { return ui_; }

    void PressUpgrade(MainView& view) {
        PostMessageA(Handle(view), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }

    // The modal loop shows the dialog once the initialisation is over.
    void AwaitLoop(MainView& view) {
        const auto giveUp = std::chrono::steady_clock::now() + kDeadline;
        while (!IsWindowVisible(Handle(view)) && std::chrono::steady_clock::now() < giveUp)
            Sleep(1);
    }

    // Each dialog-class window up, by its caption and its controls' texts.
    std::string Shown() {
        std::ostringstream shown;
        for (HWND dialog : DialogsOfProcess()) {
            shown << "[" << Text(dialog) << (IsWindowVisible(dialog) ? "" : " hidden") << "]";
            for (HWND item = GetWindow(dialog, GW_CHILD); item != nullptr;
                 item = GetWindow(item, GW_HWNDNEXT))
                shown << " " << GetDlgCtrlID(item) << "=" << Text(item)
                      << (IsWindowEnabled(item) ? "" : " disabled");
        }
        return shown.str();
    }

    bool AnythingShown() { return !DialogsOfProcess().empty(); }

    // A visible dialog-class window that is not the main dialog (which has
    // the Upgrade button) nor a box with an OK button: the strip.
    bool StripShown() {
        for (HWND dialog : DialogsOfProcess()) {
            if (IsWindowVisible(dialog) && GetDlgItem(dialog, IDC_UPGRADE) == nullptr &&
                GetDlgItem(dialog, IDOK) == nullptr && GetDlgItem(dialog, IDC_PROGRESS) != nullptr)
                return true;
        }
        return false;
    }

    int AboutBoxes() { return gAboutBoxesAsked; }

  private:
    static HWND Handle(MainView& view) { return dynamic_cast<Win32MainView&>(view).Handle(); }

    static std::string Text(HWND hwnd) {
        char text[256] = {};
        GetWindowTextA(hwnd, text, sizeof text);
        return text;
    }

    HHOOK hook_;
    Win32UserInterface ui_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ViewContract, Win32BackEnd);

}  // namespace
}  // namespace tavrin
