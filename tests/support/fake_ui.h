// A scripted screen for tests: message boxes, the modal main dialog, the About
// box and the progress strip. It records every control change, box and strip
// call (with the calling thread), answers boxes from a script, and runs the
// modal loop on the calling thread until the dialog is ended, carrying out the
// user's scripted presses there, also while a worker thread runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs.h"

namespace tavrin {

struct BoxCall {
    std::string text;
    std::optional<std::string> caption;  // nullopt: the platform's default caption
    unsigned style = 0;
    std::thread::id thread;
    int answer = 0;
};

// A progress control as Win32 keeps it.
struct ProgressState {
    std::int64_t min = 0;
    std::int64_t max = 100;
    std::int64_t pos = 0;
    std::int64_t step = 10;
    std::uint64_t steps = 0;  // PBM_STEPIT messages
    std::uint64_t wraps = 0;  // times a step ran past the maximum and started over
};

struct ControlState {
    std::string text;
    bool enabled = true;
};

enum class UiEventKind { Text, Enable, Progress, UpdateAndShow, End, SystemMenu, Icon };

struct UiEvent {
    UiEventKind kind = UiEventKind::Text;
    int control = 0;
    std::string text;
    bool enabled = false;
    unsigned message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    int endCode = 0;
    bool windowAlive = true;  // false: the call came after the window was gone and did nothing
    std::thread::id thread;
};

struct StripRecord {
    int created = 0;         // windows made
    bool visible = false;    // now
    bool destroyed = false;  // Destroy called (or the window object dropped)
    bool visibleAtFirstStep = false;
    int x = 0, y = 0;  // last MoveBehindParent
    int moves = 0;
    int updates = 0;
    ProgressState bar;
    std::vector<std::string> calls;  // "show 0", "pos 0", "range32 0 2581", "step 1", "move x y",
                                     // "stepit", "update", "destroy" (stepit/update only counted)
    std::vector<std::thread::id> threads;  // distinct threads that used the strip
};

class FakeUi : public Desktop, public DialogHost {
  public:
    using Action = std::function<void(DialogHandler&)>;
    using Condition = std::function<bool()>;
    using BoxResponder = std::function<int(const BoxCall&)>;

    FakeUi();
    ~FakeUi() override;

    // --- settings -------------------------------------------------------
    void SetScreenSize(int width, int height);  // 1920 x 1080 unless set
    void SetStripRect(const Rect& rect);        // 0,0,380,24 unless set
    void FailStripCreation();
    void FailDialogCreation();
    // Real time after which a modal loop that is still running ends itself
    // with kLoopTimedOut and fails the test.
    void SetLoopTimeout(std::chrono::milliseconds timeout);
    static constexpr int kLoopTimedOut = -100;

    // Box answers: the responder runs on the thread that shows the box and
    // may block or act on the dialog. By default OK boxes answer kIdOk and
    // Yes/No boxes kIdYes.
    void AnswerBoxes(BoxResponder responder);
    void AnswerYesNo(int answer);

    // --- the user's script, carried out in order on the modal loop's thread ---
    void AfterInit(Action action);
    // Waits (on the loop's thread) until `condition` holds, then acts.
    void When(Condition condition, Action action);
    static Action PressUpgrade();
    static Action PressClose();
    static Action SystemCommand(unsigned command);

    // --- Desktop --------------------------------------------------------
    int MessageBox(const std::string& text, const std::string* caption, unsigned style) override;
    int SystemMetric(int index) override;

    // --- DialogHost ----------------------------------------------------
    int RunModal(int templateId, DialogHandler& handler) override;
    void RunAboutBox() override;
    std::unique_ptr<StripWindow> CreateStrip(DialogWindow& parent) override;

    // A window of `templateId` as RunModal would make it, with no loop, for
    // driving a handler by hand. It counts as the current window.
    std::shared_ptr<DialogWindow> OpenWindow(int templateId);
    // Makes the current window gone, as the end of a modal loop does.
    void DestroyWindow();

    // --- what happened ---------------------------------------------------
    std::vector<BoxCall> Boxes() const;
    std::vector<UiEvent> Events() const;
    // Events that changed a live window (text, enable, progress, show).
    std::vector<UiEvent> ControlChanges() const;
    ControlState Control(int controlId) const;
    ProgressState Progress() const;  // the dialog's bar, control 1001
    StripRecord Strip() const;
    std::optional<int> EndCode() const;  // first end code recorded on the current window
    bool WindowAlive() const;
    int AboutBoxes() const;
    std::vector<int> ModalTemplates() const;
    std::vector<std::pair<unsigned, std::string>> SystemMenuItems() const;
    std::optional<int> Icon() const;
    int UpdateAndShowCount() const;  // UpdateAndShow calls on a live window
    std::thread::id LoopThread() const;

    // Waits (real time, bounded) until `condition` holds or the dialog has
    // ended; true when the condition holds.
    bool WaitFor(const Condition& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    bool WaitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  private:
    class DialogWin;
    class StripWin;
    struct State;
    struct Step {
        Condition condition;
        Action action;
    };

    std::shared_ptr<State> state_;
    std::vector<Step> script_;
};

// Applies one progress-bar message to `bar` the way the common control does.
void ApplyProgressMessage(ProgressState& bar, unsigned message, std::uintptr_t wParam,
                          std::intptr_t lParam);

}  // namespace tavrin
