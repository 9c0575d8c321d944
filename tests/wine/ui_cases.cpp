// The Windows program end to end: TavrinUpgradeEmu.exe with the real Win32
// dialogs, message boxes, resources and log file over the emulated Tavrin,
// driven as a person would and read back, one line per thing seen. Each row
// of the table is one run: arguments, scenario, what the driver does, and the
// lines it must see ({NNN} stands for text NNN of the program). A second,
// smaller table works the product itself, TavrinUpgrade.exe, against the
// test driver (ProductCases, run by tools/product-cases).
//
// Runs under wine with a display (xvfb-run); without one the driver fails.

// clang-format off
#include "wine/ui_driver.h"  // windows.h, which commctrl.h needs first
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/wine/driver/test_driver_ready.h"
#include "wine/screenshot.h"

namespace tavrin {
namespace wine {
namespace {

constexpr const char* kIntroduction =
    "This program will upgrade the firmware of your Korvane Tavrin USB Device. Press Upgrade to "
    "begin.";
constexpr unsigned kAboutCommand = 16;
constexpr int kUpgrade = 1, kClose = 2, kStatus = 1000, kBar = 1001, kVersion = 1003;
// A whole run in 323 steps of the bar or strip, not 2,581: drawing is what
// an emulated 32-bit wine slows most (10 to 15 times).
constexpr const char* kBigChunks = "chunk=512";
// A whole run in about 2.6 s of writing, in those 323 steps.
constexpr const char* kSlowStrip = "chunk=512;latency_us=8000";
// About 6.5 s of writing in those 323 steps: what a case does once the
// writing has begun (keys, the About box, after a screenshot that may take a
// while on a loaded machine) reaches the dialog while the worker writes, not
// after the run has ended.
constexpr const char* kSlowWrite = "chunk=512;latency_us=20000";
// A single-instance lock of the table's own, apart from the product's.
constexpr const char* kCaseLock = "tavrin-ui-table-lock";

std::string Hex(DWORD code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// A text with its line breaks written as \n.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return line;
}

// Sends and waits at most `ms` for the answer; false when none came.
bool Answers(HWND hwnd, unsigned ms, UINT message = WM_NULL, WPARAM wParam = 0, LPARAM lParam = 0,
             DWORD_PTR* result = nullptr) {
    DWORD_PTR value = 0;
    const bool answered =
        SendMessageTimeoutA(hwnd, message, wParam, lParam, SMTO_NORMAL, ms, &value) != 0;
    if (result != nullptr) *result = value;
    return answered;
}

// One run of the program in a folder of its own, and the lines it gave.
class CaseRun {
  public:
    CaseRun(const std::string& name, const std::string& arguments, const std::string& scenario)
        : name_(name),
          folder_(FreshCaseFolder(Widen(name))),
          program_(new Program(folder_, arguments, scenario)) {}
    // The product at `product`, in the folder it lies in, with no scenario of
    // its own: its Tavrin is the test driver's.
    CaseRun(const std::string& name, const std::string& arguments, const std::wstring& product)
        : name_(name),
          folder_(product.substr(0, product.find_last_of(L"\\/"))),
          program_(new Program(folder_, arguments, product)) {}

    Program& program() { return *program_; }
    const std::wstring& folder() const { return folder_; }
    std::vector<std::string>& lines() { return lines_; }
    void See(const std::string& line) { lines_.push_back(line); }

    // Keeps `window` as screenshots/<case>-<state>.png; a picture without a
    // dialog fails the case.
    void Screenshot(HWND window, const std::string& state) {
        wine::Screenshot(window, name_ + "-" + state);
    }

    HWND Main() {
        if (main_ == nullptr) main_ = program_->WaitMain();
        return main_;
    }

    // The main dialog as it stands: version field, status text, both buttons
    // and the progress bar.
    std::string MainState() {
        HWND main = Main();
        std::string status = OneLine(ControlText(main, kStatus));
        if (status == kIntroduction) status = "<introduction>";
        HWND bar = GetDlgItem(main, kBar);
        const auto position = SendMessageA(bar, PBM_GETPOS, 0, 0);
        const auto high = SendMessageA(bar, PBM_GETRANGE, FALSE, 0);
        return "main field='" + ControlText(main, kVersion) + "' status='" + status +
               "' upgrade=" + Enabled(main, kUpgrade) + " close=" + Enabled(main, kClose) +
               " bar=" + std::to_string(position) + "/" + std::to_string(high);
    }
    void SeeMain() { See(MainState()); }

    void WaitStatus(unsigned textId, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const std::string text = ProgramText(textId);
        program_->WaitUntil([&] { return ControlText(Main(), kStatus) == text; },
                            "status text " + std::to_string(textId), limit);
    }

    void WaitEnabled(int controlId) {
        program_->WaitUntil([&] { return IsWindowEnabled(GetDlgItem(Main(), controlId)); },
                            "control " + std::to_string(controlId) + " to be enabled");
    }

    // Waits for a message box, notes it, answers it and waits until it is gone.
    void Box(const std::string& answer, const char* screenshot = nullptr) {
        HWND box = program_->WaitBox();
        See(DescribeBox(box));
        if (screenshot != nullptr) Screenshot(box, screenshot);
        AnswerBox(box, answer);
        program_->WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); },
                            "the box to go");
    }

    void Exit() { See("exit " + Hex(program_->WaitExit())); }

    // After the exit: whether the log stayed, and how its lines end.
    void Log() {
        const auto logs = LogFiles(folder_);
        if (logs.empty()) {
            See("log gone");
            return;
        }
        const std::string& bytes = logs.front().second;
        See("log kept, lines end " + LineEnds(bytes));
        log_ = bytes;
    }
    const std::string& KeptLog() const { return log_; }

    // "CR LF CR CR LF" when every entry of the log ends so; else what is wrong.
    static std::string LineEnds(const std::string& bytes) {
        static const std::string kEnd = "\r\n\r\r\n";
        if (bytes.size() < kEnd.size() ||
            bytes.compare(bytes.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
            return "without CR LF CR CR LF at the end";
        std::size_t entries = 0;
        for (std::size_t at = 0; at < bytes.size();) {
            if (bytes[at] != '[') return "with an entry not starting with '['";
            const std::size_t end = bytes.find(kEnd, at);
            if (end == std::string::npos) return "with an entry not ending in CR LF CR CR LF";
            for (std::size_t i = at; i < end; ++i) {
                if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                    return "with a bare LF inside an entry";
            }
            at = end + kEnd.size();
            ++entries;
        }
        return entries > 3 ? "CR LF CR CR LF" : "CR LF CR CR LF (too few entries)";
    }

    // Follows the progress strip from the start of the run to its end. Checks
    // while it is up that the main dialog still answers at once. With
    // `screenshot`, keeps the strip as it first shows.
    void WatchStrip(bool screenshot, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        HWND main = Main();
        bool visibleSeen = false, visibleAtZero = false, wentBack = false, responsive = true;
        bool answerChecked = false;
        int misses = 0;
        long last = -1, high = -1;
        std::string placement;
        HWND strip = nullptr;
        program_->WaitUntil(
            [&] {
                HWND now = program_->FindStrip(false);
                if (now == nullptr) return strip != nullptr || !program_->Running();
                strip = now;
                DWORD_PTR position = 0, range = 0;
                HWND bar = GetDlgItem(strip, kBar);
                if (!Answers(bar, 2000, PBM_GETPOS, 0, 0, &position) ||
                    !Answers(bar, 2000, PBM_GETRANGE, FALSE, 0, &range)) {
                    // Twice in a row, and not because it was just taken down.
                    if (IsWindow(strip) && ++misses >= 2) responsive = false;
                    return false;
                }
                misses = 0;
                if (!IsWindowVisible(strip)) return false;
                high = static_cast<long>(range);
                if (long(position) < last) wentBack = true;
                if (position == 0) visibleAtZero = true;
                last = static_cast<long>(position);
                if (!visibleSeen) {
                    visibleSeen = true;
                    placement = Placement(strip);
                    if (screenshot) Screenshot(strip, "progress-strip");
                }
                if (!answerChecked && position > 50) {
                    answerChecked = true;
                    // Minimising and restoring the owner reach the strip too.
                    PostMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
                    const bool minimised = Answers(main, 1000);
                    PostMessageA(main, WM_SYSCOMMAND, SC_RESTORE, 0);
                    const bool restored = Answers(main, 1000);
                    SetForegroundWindow(main);
                    See(std::string("main dialog ") +
                        (minimised && restored ? "answers within 1 s" : "frozen") +
                        " while the strip is up");
                }
                return false;
            },
            "the strip to come and go", limit);
        if (strip == nullptr) {
            See("no strip");
            return;
        }
        if (!responsive) See("strip did not answer within 2 s");
        if (visibleSeen) {
            See("strip range 0.." + std::to_string(high) + ", " + placement);
            See(std::string("strip ") + (visibleAtZero ? "visible at 0" : "hidden until a step") +
                (wentBack ? ", went back" : ", only went up"));
        } else {
            See("strip never shown");
        }
        See(program_->FindStrip(false) == nullptr ? "strip gone" : "strip still there");
    }

    static std::string Placement(HWND strip) {
        RECT r;
        GetWindowRect(strip, &r);
        const int width = r.right - r.left, height = r.bottom - r.top;
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
        const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        const bool centred = std::abs((r.left + width / 2) - screenWidth / 2) <= 1;
        const bool above = std::abs((r.top + height / 2) - (screenHeight - 150)) <= 1;
        if (centred && above) return "centred, middle 150 px above the bottom";
        return "at " + std::to_string(r.left) + "," + std::to_string(r.top) + " size " +
               std::to_string(width) + "x" + std::to_string(height) + " on " +
               std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
    }

    void SeeAbout(HWND about) {
        HWND main = Main();
        RECT a, m;
        GetWindowRect(about, &a);
        GetWindowRect(main, &m);
        const bool centred = std::abs((a.left + a.right) - (m.left + m.right)) <= 2 &&
                             std::abs((a.top + a.bottom) - (m.top + m.bottom)) <= 2;
        See("about caption='" + WindowText(about) +
            "' owner=" + (GetWindow(about, GW_OWNER) == main ? "main" : "other") +
            " main=" + (IsWindowEnabled(main) ? "enabled" : "disabled") +
            (centred ? " centred over main" : " not centred over main"));
    }

    void Finish() { program_.reset(); }

  private:
    std::string name_;
    std::wstring folder_;
    std::unique_ptr<Program> program_;
    HWND main_ = nullptr;
    std::vector<std::string> lines_;
    std::string log_;
};

struct UiCase {
    const char* name;
    const char* arguments;
    std::string scenario;
    std::function<void(CaseRun&)> script;
    std::vector<std::string> expected;
};

// --- scripts shared by several rows ----------------------------------------------------

void ExitAndLog(CaseRun& r) {
    r.Exit();
    r.Log();
}

// Closes the dialog once an upgrade run is over. The screen does not tell the
// moment the worker has returned after its last change, and a Close while it
// runs is ignored: press again until the dialog goes, as a person would, then
// wait for the process to end (a slow machine may take a while).
void CloseAfterRun(CaseRun& r) {
    HWND main = r.Main();
    r.program().WaitUntil(
        [&] {
            HWND close = GetDlgItem(main, kClose);
            if (close != nullptr) PostMessageA(close, BM_CLICK, 0, 0);
            return WaitForSingleObject(r.program().Handle(), 200) == WAIT_OBJECT_0;
        },
        "the dialog to close");
    ExitAndLog(r);
}

void LookAndClose(CaseRun& r) {
    r.SeeMain();
    Click(r.Main(), kClose);
    ExitAndLog(r);
}

// Upgrade answered with a question box.
std::function<void(CaseRun&)> AskedAndAnswered(const std::string& answer) {
    return [answer](CaseRun& r) {
        r.SeeMain();
        Click(r.Main(), kUpgrade);
        r.Box(answer);
        if (answer == "yes") {
            r.WaitStatus(105);
            r.WaitEnabled(kClose);
        }
        r.SeeMain();
        if (answer == "yes") {
            CloseAfterRun(r);
        } else {
            Click(r.Main(), kClose);
            ExitAndLog(r);
        }
    };
}

// The writing under way: the status says so and the bar moves (its exact
// place depends on the moment, so only that it moves is seen).
void SeeUpgrading(CaseRun& r) {
    r.WaitStatus(104);
    r.program().WaitUntil(
        [&] { return SendDlgItemMessageA(r.Main(), kBar, PBM_GETPOS, 0, 0) > 20; },
        "the bar to move");
    std::string during = r.MainState();
    during = during.substr(0, during.find(" bar="));
    r.See(during + " bar moving");
    r.Screenshot(r.Main(), "upgrading");
}

// Upgrade that ends in an OK box.
void UpgradeToBox(CaseRun& r) {
    r.SeeMain();
    Click(r.Main(), kUpgrade);
    r.Box("ok");
    r.SeeMain();
    CloseAfterRun(r);
}

const std::string kOldDevice = "firmware=01001B58";
// A failed request is first shown with the system's text for its error.
const std::string kFailedRequest =
    "box caption='Error' text='A device attached to the system is not functioning.\\n' buttons=OK";
const std::string kVersionBefore = "{114}1.0.131024";
const std::string kVersionAfter = "{114}1.0.131025";

std::string Main(const std::string& field, const std::string& status, const char* upgrade,
                 const char* close, const char* bar = "0/100") {
    return "main field='" + field + "' status='" + status + "' upgrade=" + upgrade +
           " close=" + close + " bar=" + bar;
}

std::vector<UiCase> Cases() {
    std::vector<UiCase> cases;

    // --- interactive ----------------------------------------------------------------
    cases.push_back(
        {"interactive_upgrade_to_done",
         "",
         kOldDevice + ";" + kSlowWrite,
         [](CaseRun& r) {
             r.SeeMain();
             r.Screenshot(r.Main(), "main-dialog");
             Click(r.Main(), kUpgrade);
             SeeUpgrading(r);
             // Escape and the close box are ignored while the worker writes.
             PressEscape(r.Main());
             PressCloseBox(r.Main());
             Answers(r.Main(), 2000);
             r.See(IsWindowVisible(r.Main()) ? "main still open" : "main closed");
             r.WaitStatus(105);
             r.WaitEnabled(kClose);
             r.SeeMain();
             r.Screenshot(r.Main(), "done");
             CloseAfterRun(r);
         },
         {Main(kVersionBefore, "<introduction>", "enabled", "enabled"),
          "main field='" + kVersionBefore +
              "' status='{104}' upgrade=disabled close=disabled "
              "bar moving",
          "main still open", Main(kVersionAfter, "{105}", "disabled", "enabled", "323/323"),
          "exit 0x00000000", "log gone"}});

    cases.push_back({"same_version_no",
                     "",
                     "firmware=01001B59",
                     AskedAndAnswered("no"),
                     {Main("{114}1.0.131025", "<introduction>", "enabled", "enabled"),
                      "box caption='{113}' text='{118}' buttons=Yes,No",
                      Main("{114}1.0.131025", "<introduction>", "enabled", "enabled"),
                      "exit 0x00000000", "log gone"}});
    cases.push_back({"same_version_yes",
                     "",
                     std::string("firmware=01001B59;") + kBigChunks,
                     AskedAndAnswered("yes"),
                     {Main("{114}1.0.131025", "<introduction>", "enabled", "enabled"),
                      "box caption='{113}' text='{118}' buttons=Yes,No",
                      Main(kVersionAfter, "{105}", "disabled", "enabled", "323/323"),
                      "exit 0x00000000", "log gone"}});
    cases.push_back({"device_newer_no",
                     "",
                     "firmware=01001B5A",
                     AskedAndAnswered("no"),
                     {Main("{114}1.0.131026", "<introduction>", "enabled", "enabled"),
                      "box caption='{113}' text='{106}' buttons=Yes,No",
                      Main("{114}1.0.131026", "<introduction>", "enabled", "enabled"),
                      "exit 0x00000000", "log gone"}});
    cases.push_back(
        {"product_not_accepted",
         "",
         "product=7B00",
         LookAndClose,
         {Main("{114}{115}", "{117}", "disabled", "enabled"), "exit 0x00000000", "log gone"}});
    cases.push_back({"no_device",
                     "",
                     "transport=none",
                     [](CaseRun& r) {
                         r.SeeMain();
                         r.Screenshot(r.Main(), "no-device");
                         Click(r.Main(), kClose);
                         ExitAndLog(r);
                     },
                     {Main("", "{110}", "disabled", "enabled"), "exit 0x00000000", "log gone"}});
    cases.push_back({"lumivox_running",
                     "",
                     kOldDevice + ";lumivox=1",
                     UpgradeToBox,
                     {Main(kVersionBefore, "<introduction>", "enabled", "enabled"),
                      "box caption='TavrinUpgradeEmu' text='{108}' buttons=OK",
                      Main(kVersionBefore, "<introduction>", "enabled", "enabled"),
                      "exit 0x00000000", "log gone"}});
    cases.push_back({"failed_chunk",
                     "",
                     kOldDevice + ";fail=data@100",
                     [](CaseRun& r) {
                         r.SeeMain();
                         Click(r.Main(), kUpgrade);
                         r.Box("ok", "message-box");  // the failed request
                         r.Box("ok");
                         r.WaitEnabled(kClose);
                         r.SeeMain();
                         CloseAfterRun(r);
                     },
                     {Main(kVersionBefore, "<introduction>", "enabled", "enabled"), kFailedRequest,
                      "box caption='TavrinUpgradeEmu' text='{116}' buttons=OK",
                      Main(kVersionBefore, "{104}", "disabled", "enabled", "99/2581"),
                      "exit 0x00000000", "log gone"}});
    cases.push_back({"failed_start",
                     "",
                     kOldDevice + ";fail=start",
                     [](CaseRun& r) {
                         r.SeeMain();
                         Click(r.Main(), kUpgrade);
                         r.Box("ok");  // the failed request
                         r.Box("ok");
                         r.SeeMain();
                         CloseAfterRun(r);
                     },
                     {Main(kVersionBefore, "<introduction>", "enabled", "enabled"), kFailedRequest,
                      "box caption='TavrinUpgradeEmu' text='{103}' buttons=OK",
                      Main(kVersionBefore, "<introduction>", "enabled", "enabled"),
                      "exit 0x00000000", "log gone"}});
    cases.push_back({"driver_never_back",
                     "",
                     kOldDevice + ";" + kBigChunks + ";reload=never",
                     [](CaseRun& r) {
                         r.SeeMain();
                         Click(r.Main(), kUpgrade);
                         r.WaitStatus(120);
                         r.WaitEnabled(kClose);
                         r.SeeMain();
                         CloseAfterRun(r);
                     },
                     {Main(kVersionBefore, "<introduction>", "enabled", "enabled"),
                      Main("{114}{115}", "{120}", "disabled", "enabled", "323/323"),
                      "exit 0x00000000", "log gone"}});
    cases.push_back(
        {"about_box",
         "",
         kOldDevice,
         [](CaseRun& r) {
             r.Main();
             // The first time with another program's window active:
             // the box belongs to the dialog all the same.
             HWND other = CreateWindowExA(0, "STATIC", "another program", WS_POPUP | WS_VISIBLE, 0,
                                          0, 80, 20, nullptr, nullptr, nullptr, nullptr);
             SetForegroundWindow(other);
             for (const char* way : {"ok", "escape"}) {
                 ChooseSystemMenuItem(r.Main(), kAboutCommand);
                 HWND about = r.program().WaitAbout();
                 r.SeeAbout(about);
                 if (std::string(way) == "ok") {
                     r.Screenshot(about, "about");
                     Click(about, IDOK);
                 } else {
                     PressEscape(about);
                 }
                 r.program().WaitUntil([&] { return !IsWindow(about); }, "the About box to go");
                 r.See(std::string("about ended by ") + way + ", main " +
                       (IsWindowEnabled(r.Main()) ? "enabled" : "disabled"));
                 DestroyWindow(other);
             }
             Click(r.Main(), kClose);
             ExitAndLog(r);
         },
         {"about caption='About Tavrin Firmware Upgrade' owner=main main=disabled "
          "centred over main",
          "about ended by ok, main enabled",
          "about caption='About Tavrin Firmware Upgrade' owner=main main=disabled "
          "centred over main",
          "about ended by escape, main enabled", "exit 0x00000000", "log gone"}});

    // --- progress mode ---------------------------------------------------------------
    cases.push_back(
        {"progress_upgrade",
         "/p",
         kOldDevice + ";" + kSlowStrip,
         [](CaseRun& r) {
             r.Main();
             r.WatchStrip(true);
             ExitAndLog(r);
         },
         {"main dialog answers within 1 s while the strip is up",
          "strip range 0..323, centred, middle 150 px above the bottom",
          "strip hidden until a step, only went up", "strip gone", "exit 0x00000000", "log gone"}});
    cases.push_back({"progress_failed_chunk",
                     "/p",
                     kOldDevice + ";" + kSlowStrip + ";fail=data@200",
                     [](CaseRun& r) {
                         r.Main();
                         r.WatchStrip(false);
                         ExitAndLog(r);
                     },
                     {"main dialog answers within 1 s while the strip is up",
                      "strip range 0..323, centred, middle 150 px above the bottom",
                      "strip hidden until a step, only went up", "strip gone", "exit 0x80000005",
                      "log kept, lines end CR LF CR CR LF"}});

    // --- silent: every outcome and its log ---------------------------------------------
    const struct {
        const char* name;
        std::string scenario;
        const char* exit;
        bool kept;
    } silent[] = {
        {"silent_success", kOldDevice, "0x00000000", false},
        {"silent_same_version", "firmware=01001B59", "0x00000001", false},
        {"silent_device_newer", "firmware=01001B5A", "0x00000002", false},
        {"silent_driver_never_back", kOldDevice + ";reload=never", "0xFFFFFFFF", true},
        {"silent_no_device", "transport=none", "0x80000001", true},
        {"silent_product_not_accepted", "product=7B00", "0x80000002", true},
        {"silent_lumivox_running", kOldDevice + ";lumivox=1", "0x80000004", true},
        {"silent_failed_chunk", kOldDevice + ";fail=data@100", "0x80000005", true},
        {"silent_failed_start", kOldDevice + ";fail=start", "0x80000006", true},
        {"silent_failed_completion", kOldDevice + ";fail=stop", "0x80000007", true},
    };
    for (const auto& row : silent) {
        cases.push_back({row.name,
                         "/s",
                         row.scenario,
                         ExitAndLog,
                         {std::string("exit ") + row.exit,
                          row.kept ? "log kept, lines end CR LF CR CR LF" : "log gone"}});
    }

    // Close, Escape and the close box while a silent run writes: ignored, and
    // the run ends with its own outcome.
    cases.push_back({"silent_close_while_writing",
                     "/s",
                     kOldDevice + ";" + kSlowWrite + ";fail=data@200",
                     [](CaseRun& r) {
                         // The silent dialog starts the worker before it shows.
                         HWND main = r.Main();
                         Click(main, kClose);
                         PressEscape(main);
                         PressCloseBox(main);
                         Answers(main, 2000);
                         r.See(IsWindow(main) ? "main still open" : "main closed");
                         ExitAndLog(r);
                         const std::string& log = r.KeptLog();
                         std::size_t count = 0;
                         for (std::size_t at = 0;
                              (at = log.find("OnCancel - upgrade running, request ignored", at)) !=
                              std::string::npos;
                              ++at)
                             ++count;
                         r.See("close requests ignored: " + std::to_string(count));
                     },
                     {"main still open", "exit 0x80000005", "log kept, lines end CR LF CR CR LF",
                      "close requests ignored: 3"}});

    // An About box left open must not keep an installer waiting.
    cases.push_back({"about_open_when_silent_run_ends",
                     "/s",
                     kOldDevice + ";" + kSlowWrite,
                     [](CaseRun& r) {
                         ChooseSystemMenuItem(r.Main(), kAboutCommand);
                         r.SeeAbout(r.program().WaitAbout());
                         ExitAndLog(r);
                     },
                     {"about caption='About Tavrin Firmware Upgrade' owner=main main=disabled "
                      "centred over main",
                      "exit 0x00000000", "log gone"}});
    cases.push_back({"about_open_when_progress_run_fails",
                     "/p",
                     kOldDevice + ";" + kSlowWrite + ";fail=data@200",
                     [](CaseRun& r) {
                         ChooseSystemMenuItem(r.Main(), kAboutCommand);
                         r.program().WaitAbout();
                         ExitAndLog(r);
                     },
                     {"exit 0x80000005", "log kept, lines end CR LF CR CR LF"}});

    // --- a second copy --------------------------------------------------------------------
    cases.push_back(
        {"second_copy",
         "",
         kOldDevice,
         [](CaseRun& r) {
             r.Main();
             const auto before = LogFiles(r.folder());
             if (before.size() != 1) throw DriverFailure("the first copy has no log file");
             {
                 Program second(r.folder(), "/s", kOldDevice);
                 HWND box = second.WaitBox();
                 r.See(DescribeBox(box));
                 r.See(second.FindMain() == nullptr ? "second: no dialog" : "second: a dialog");
                 AnswerBox(box, "ok");
                 r.See("second exit " + Hex(second.WaitExit()));
             }
             const auto after = LogFiles(r.folder());
             const bool untouched =
                 after.size() == 1 &&
                 after[0].second.compare(0, before[0].second.size(), before[0].second) == 0;
             r.See(untouched ? "first copy's log untouched" : "first copy's log changed");
             r.SeeMain();
             Click(r.Main(), kClose);
             ExitAndLog(r);
         },
         {"box caption='Error' text='{121}' buttons=OK", "second: no dialog",
          "second exit 0x00000000", "first copy's log untouched",
          Main(kVersionBefore, "<introduction>", "enabled", "enabled"), "exit 0x00000000",
          "log gone"}});

    // The scenario's lock names the copy's single-instance lock: a copy under
    // the product's name runs beside it, one under the same name is refused.
    cases.push_back(
        {"lock_of_its_own",
         "",
         kOldDevice + ";lock=" + kCaseLock,
         [](CaseRun& r) {
             r.Main();
             {
                 // A folder of its own: this copy keeps its log.
                 Program other(FreshCaseFolder(L"lock_of_its_own-other"), "/s", "transport=none");
                 r.See("product's lock: exit " + Hex(other.WaitExit()));
             }
             {
                 Program same(r.folder(), "/s", "transport=none;lock=" + std::string(kCaseLock));
                 HWND box = same.WaitBox();
                 r.See("same lock: " + DescribeBox(box));
                 AnswerBox(box, "ok");
                 r.See("same lock: exit " + Hex(same.WaitExit()));
             }
             {
                 // A name Windows cannot take is a wrong scenario, not a second copy.
                 Program bad(r.folder(), "/s", "transport=none;lock=tavrin\\bad lock");
                 HWND box = bad.WaitBox();
                 r.See("bad lock: " + DescribeBox(box));
                 AnswerBox(box, "ok");
                 r.See("bad lock: exit " + Hex(bad.WaitExit()));
             }
             r.SeeMain();
             Click(r.Main(), kClose);
             ExitAndLog(r);
         },
         {"product's lock: exit 0x80000001",
          "same lock: box caption='Error' text='{121}' buttons=OK", "same lock: exit 0x00000000",
          "bad lock: box caption='TavrinUpgradeEmu' text='TAVRIN_EMU: key 'lock': 'tavrin\\bad "
          "lock' is not a name that holds no backslash but after a Global\\ or Local\\ prefix, "
          "at most 260 characters' buttons=OK",
          "bad lock: exit 0x00000040", Main(kVersionBefore, "<introduction>", "enabled", "enabled"),
          "exit 0x00000000", "log gone"}});

    return cases;
}

// --- the product against the test driver ------------------------------------------------

// The box of a failed request as the product shows it: with the system's own
// text for the error (wine's words, where the emulator has Windows' words).
std::string FailedRequestBox(DWORD error) {
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, sizeof text, nullptr);
    return "box caption='Error' text='" + OneLine(text) + "' buttons=OK";
}

// The unmodified TavrinUpgrade.exe with the test driver playing the Tavrin,
// run by tools/product-cases, which copies the product into a folder of the
// case's own, gives the driver the scenario named here in each row's comment
// (the driver reads it when the wineserver starts, so it cannot come from
// here) and compares the driver's trace with the Linux program's. The
// re-detection waits for the driver in real seconds, and every request goes
// through wine's driver host, so a run takes from 20 s on a quiet machine to
// minutes on a busy one: the waits for its end are long.
constexpr auto kProductRunLimit = std::chrono::minutes(5);

std::vector<UiCase> ProductCases() {
    std::vector<UiCase> cases;
    // Scenario: transport=avstream;firmware=01001B58;chunk=512
    cases.push_back({"product_upgrade_to_done",
                     "",
                     "",
                     [](CaseRun& r) {
                         r.SeeMain();
                         r.Screenshot(r.Main(), "main-dialog");
                         ChooseSystemMenuItem(r.Main(), kAboutCommand);
                         HWND about = r.program().WaitAbout();
                         r.SeeAbout(about);
                         r.Screenshot(about, "about");
                         Click(about, IDOK);
                         r.program().WaitUntil([&] { return !IsWindow(about); },
                                               "the About box to go");
                         Click(r.Main(), kUpgrade);
                         SeeUpgrading(r);
                         r.WaitStatus(105, kProductRunLimit);
                         r.WaitEnabled(kClose);
                         r.SeeMain();
                         r.Screenshot(r.Main(), "done");
                         CloseAfterRun(r);
                     },
                     {Main(kVersionBefore, "<introduction>", "enabled", "enabled"),
                      "about caption='About Tavrin Firmware Upgrade' owner=main main=disabled "
                      "centred over main",
                      "main field='" + kVersionBefore +
                          "' status='{104}' upgrade=disabled close=disabled "
                          "bar moving",
                      Main(kVersionAfter, "{105}", "disabled", "enabled", "323/323"),
                      "exit 0x00000000", "log gone"}});
    // Scenario: transport=legacy;firmware=01001B58;fail=data@100
    cases.push_back({"product_failed_chunk",
                     "",
                     "",
                     [](CaseRun& r) {
                         r.SeeMain();
                         Click(r.Main(), kUpgrade);
                         r.Box("ok", "message-box");  // the failed request
                         r.Box("ok");
                         r.WaitEnabled(kClose);
                         r.SeeMain();
                         CloseAfterRun(r);
                     },
                     {Main(kVersionBefore, "<introduction>", "enabled", "enabled"),
                      FailedRequestBox(ERROR_GEN_FAILURE),
                      "box caption='TavrinUpgrade' text='{116}' buttons=OK",
                      Main(kVersionBefore, "{104}", "disabled", "enabled", "99/2581"),
                      "exit 0x00000000", "log gone"}});
    // Scenario: firmware=01001B58;chunk=512
    cases.push_back(
        {"product_progress_upgrade",
         "/p",
         "",
         [](CaseRun& r) {
             r.Main();
             r.WatchStrip(true, kProductRunLimit);
             r.See("exit " + Hex(r.program().WaitExit(kProductRunLimit)));
             r.Log();
         },
         {"main dialog answers within 1 s while the strip is up",
          "strip range 0..323, centred, middle 150 px above the bottom",
          "strip hidden until a step, only went up", "strip gone", "exit 0x00000000", "log gone"}});
    return cases;
}

// --- the screenshot check ------------------------------------------------------------------

// A window of the driver's own that holds no dialog: painted black, or in
// stripes of colours none of which is a dialog's face. A thread of its own
// paints it while the driver waits for the picture.
class NoDialogWindow {
  public:
    NoDialogWindow(bool stripes, int x, int y, int width, int height) {
        std::promise<HWND> created;
        std::future<HWND> window = created.get_future();
        thread_ = std::thread([&created, stripes, x, y, width, height] {
            static const ATOM kClass = Register();
            HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, MAKEINTATOM(kClass), "",
                                        WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                                        nullptr, GetModuleHandleA(nullptr), nullptr);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, stripes ? 1 : 0);
            InvalidateRect(hwnd, nullptr, TRUE);
            created.set_value(hwnd);
            MSG message;
            while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
            DestroyWindow(hwnd);
        });
        hwnd_ = window.get();
    }
    ~NoDialogWindow() {
        PostThreadMessageA(GetWindowThreadProcessId(hwnd_, nullptr), WM_QUIT, 0, 0);
        thread_.join();
    }
    HWND hwnd() const { return hwnd_; }

  private:
    static ATOM Register() {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = Paint;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "TavrinNoDialog";
        return RegisterClassA(&windowClass);
    }
    static LRESULT CALLBACK Paint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_ERASEBKGND) return 1;
        if (message != WM_PAINT) return DefWindowProcA(hwnd, message, wParam, lParam);
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT client;
        GetClientRect(hwnd, &client);
        const bool stripes = GetWindowLongPtrA(hwnd, GWLP_USERDATA) != 0;
        constexpr int kStripes = 16;
        for (int i = 0; i < kStripes; ++i) {
            RECT stripe = client;
            stripe.left = client.right * i / kStripes;
            stripe.right = client.right * (i + 1) / kStripes;
            HBRUSH brush = CreateSolidBrush(stripes ? RGB(16 * i, 255 - 16 * i, 40) : RGB(0, 0, 0));
            FillRect(dc, &stripe, brush);
            DeleteObject(brush);
        }
        EndPaint(hwnd, &paint);
        return 0;
    }

    HWND hwnd_ = nullptr;
    std::thread thread_;
};

void AddScreenshotCheckCase(std::vector<UiCase>& cases) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    char faceText[8];
    std::snprintf(faceText, sizeof faceText, "#%02X%02X%02X", GetRValue(face), GetGValue(face),
                  GetBValue(face));
    // Each of them is refused, and the case fails should one be kept.
    cases.push_back(
        {"screenshot_refuses_no_dialog",
         "/s",
         "transport=none",
         [](CaseRun& r) {
             r.Exit();  // the program is not needed here
             const int right = GetSystemMetrics(SM_CXSCREEN);
             const struct {
                 const char* name;
                 bool stripes;
                 int x;
             } windows[] = {
                 {"black", false, 100}, {"stripes", true, 100}, {"off-screen", true, right - 100}};
             for (const auto& w : windows) {
                 NoDialogWindow window(w.stripes, w.x, 100, 300, 120);
                 try {
                     r.Screenshot(window.hwnd(), w.name);
                     r.See(std::string(w.name) + ": kept");
                 } catch (const DriverFailure& e) {
                     const std::string why = e.what();
                     r.See(std::string(w.name) + ": refused, " + why.substr(why.find(": ") + 2));
                 }
             }
         },
         {"exit 0x80000001", "black: refused, the picture has 1 colour: no dialog in it",
          std::string("stripes: refused, the dialog's face colour ") + faceText +
              " covers 0.0% of the picture: no dialog in it",
          "off-screen: refused, the picture is 100x120, the window 300x120 (not all of it on the "
          "screen)"}});
}

// --- a folder an installer might use ----------------------------------------------------

// The program run from a folder whose path is longer than 255 characters and
// holds characters outside the system code page still reads its version: an
// older device is upgraded (0) and the same one is left alone (1).
void RunFromAnInstallersFolder(CaseRun& r) {
    std::wstring folder = r.folder();
    // Cyrillic and Japanese: outside every Western code page.
    const std::wstring part = L"Пользователь Таврин временная папка установщика テスト";
    // 258 characters in all: past the narrow API's 255, short of MAX_PATH,
    // which wine's process start still needs.
    const std::wstring name = L"\\TavrinUpgradeEmu.exe";
    constexpr std::size_t kPathLength = 258;
    while (folder.size() + 2 + part.size() + name.size() < kPathLength) {
        folder += L"\\" + part;
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    // The last folder takes what is left (at least one character, however
    // long the checkout's own path is); a name may not end in a blank or a
    // dot, so a cut that ends in one gets a letter there instead.
    const std::size_t left = kPathLength - name.size() - folder.size() - 1;
    std::wstring last = part.substr(0, left);
    last.resize(left, L'x');
    if (last.back() == L' ' || last.back() == L'.') last.back() = L'x';
    folder += L"\\" + last;
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + name;
    if (!CopyFileW(EmuProgram().c_str(), copy.c_str(), FALSE)) {
        throw DriverFailure("cannot copy the program into " + Narrow(folder));
    }
    r.See("path of " + std::to_string(copy.size()) + " characters");
    for (const char* scenario : {"firmware=01001B58", "firmware=01001B59"}) {
        Program program(folder, "/s", scenario, copy);
        r.See(std::string(scenario) + ": exit " + Hex(program.WaitExit()));
    }
}

void AddPathCase(std::vector<UiCase>& cases) {
    cases.push_back({"installer_folder",
                     "/s",
                     "transport=none",
                     [](CaseRun& r) {
                         r.Exit();  // the copy in the case folder, which finds no device
                         RunFromAnInstallersFolder(r);
                     },
                     {"exit 0x80000001", "path of 258 characters",
                      "firmware=01001B58: exit 0x00000000", "firmware=01001B59: exit 0x00000001"}});
}

// --- the table --------------------------------------------------------------------------

// Runs one row, against `product` when one is named; true when it saw
// exactly the lines it expects.
bool RunCase(const UiCase& c, const std::wstring& product) {
    std::printf("[ RUN  ] %s\n", c.name);
    std::fflush(stdout);
    const DWORD start = GetTickCount();
    std::vector<std::string> seen;
    std::string failure;
    try {
        std::unique_ptr<CaseRun> started =
            product.empty() ? std::make_unique<CaseRun>(c.name, c.arguments, c.scenario)
                            : std::make_unique<CaseRun>(c.name, c.arguments, product);
        CaseRun& run = *started;
        try {
            c.script(run);
        } catch (const DriverFailure& e) {
            failure = e.what();
        }
        seen = run.lines();
    } catch (const DriverFailure& e) {
        failure = e.what();
    }
    std::vector<std::string> expected;
    for (const std::string& line : c.expected) expected.push_back(ExpandTexts(line));
    const bool passed = failure.empty() && seen == expected;
    if (!passed) {
        if (!failure.empty()) std::printf("  failed: %s\n", failure.c_str());
        const std::size_t rows = std::max(seen.size(), expected.size());
        for (std::size_t i = 0; i < rows; ++i) {
            const std::string* want = i < expected.size() ? &expected[i] : nullptr;
            const std::string* got = i < seen.size() ? &seen[i] : nullptr;
            if (want != nullptr && got != nullptr && *want == *got) {
                std::printf("    = %s\n", got->c_str());
                continue;
            }
            if (want != nullptr) std::printf("  want %s\n", want->c_str());
            if (got != nullptr) std::printf("  saw  %s\n", got->c_str());
        }
    }
    std::printf("[ %s ] %s (%lu ms)\n", passed ? " OK " : "FAIL", c.name,
                static_cast<unsigned long>(GetTickCount() - start));
    std::fflush(stdout);
    return passed;
}

}  // namespace
}  // namespace wine
}  // namespace tavrin

// tavrin_ui_driver.exe [name...]: runs every row of the table, or the rows
// named; exit code 0 when all of them saw what they expect.
// tavrin_ui_driver.exe --product <TavrinUpgrade.exe> name...: runs the rows
// named of the product's table against that copy of the product, once the
// test driver is ready (tools/product-cases).
int main(int argc, char** argv) {
    using namespace tavrin::wine;
    try {
        RequireDisplay();
    } catch (const DriverFailure& e) {
        std::printf("[ FAIL ] %s\n", e.what());
        return 1;
    }
    int first = 1;
    std::wstring product;
    std::vector<UiCase> cases;
    if (argc > 2 && std::string(argv[1]) == "--product") {
        product = Widen(argv[2]);
        first = 3;
        cases = ProductCases();
        const std::string notReady = WaitForTestDriver();
        if (!notReady.empty()) {
            std::printf("[ FAIL ] %s\n", notReady.c_str());
            return 1;
        }
    } else {
        cases = Cases();
        AddPathCase(cases);
        AddScreenshotCheckCase(cases);
    }
    int failed = 0, ran = 0;
    for (const UiCase& c : cases) {
        bool wanted = argc <= first;
        for (int i = first; i < argc; ++i) wanted = wanted || c.name == std::string(argv[i]);
        if (!wanted) continue;
        ++ran;
        if (!RunCase(c, product)) ++failed;
    }
    std::printf("%d of %d cases passed\n", ran - failed, ran);
    return failed == 0 && ran > 0 ? 0 : 1;
}
