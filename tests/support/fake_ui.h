// A scripted user interface for tests: it records every notice, question and
// view call (with the calling thread), answers from a script, and runs the
// main dialog's modal loop on the calling thread until the dialog is ended,
// carrying out the user's scripted presses there, also while a worker runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/view.h"

namespace tavrin {

struct BoxCall {
    std::string text;
    std::optional<std::string> caption;  // nullopt: the platform's default caption
    NoticeKind kind = NoticeKind::Information;  // a notice's
    bool question = false;                      // AskYesNo
    std::thread::id thread;
    bool answeredYes = false;  // a question's answer
};

// The dialog's bar as the view was told.
struct ProgressState {
    std::uint32_t total = 0;  // of the last Begin
    int begins = 0;
    std::uint64_t steps = 0;  // since the last Begin
    int ends = 0;
};

// StepProgress is kept only when the dialog is gone; live steps are counted on the bar.
enum class ViewCallKind { Version, Status, Enable, OfferAbout, BeginProgress, StepProgress, EndProgress, End };

struct ViewCall {
    ViewCallKind kind = ViewCallKind::Version;
    std::string text;
    ViewButton button = ViewButton::Upgrade;
    bool enabled = false;
    std::uint32_t total = 0;
    int endCode = 0;
    bool live = true;  // false: the call came after the dialog was gone and did nothing
    std::thread::id thread;
};

struct StripRecord {
    int opened = 0;  // strips made
    bool open = false;
    bool visible = false;
    bool closed = false;  // the last one taken down
    bool visibleAtFirstStep = false;
    std::uint32_t total = 0;
    std::uint64_t steps = 0;
    std::vector<std::string> calls;  // "open 2581", "step" (the first only), "close"
    std::vector<std::thread::id> threads;  // distinct threads that used the strip
};

class FakeUi : public UserInterface {
  public:
    using Action = std::function<void(MainViewEvents&)>;
    using Condition = std::function<bool()>;
    // Runs on the thread that asks and may block or act on the dialog;
    // returns the question's answer (ignored for a notice).
    using BoxResponder = std::function<bool(const BoxCall&)>;

    FakeUi();
    ~FakeUi() override;

    // --- settings -------------------------------------------------------
    void FailStripCreation();
    void FailDialogCreation();
    // Real time after which a modal loop that is still running ends itself
    // with kLoopTimedOut and fails the test.
    void SetLoopTimeout(std::chrono::milliseconds timeout);
    static constexpr int kLoopTimedOut = -100;

    // By default questions are answered Yes.
    void AnswerBoxes(BoxResponder responder);
    void AnswerYesNo(bool yes);

    // --- the user's script, carried out in order on the modal loop's thread ---
    void AfterInit(Action action);
    // Waits (on the loop's thread) until `condition` holds, then acts.
    void When(Condition condition, Action action);
    static Action PressUpgrade();
    static Action PressClose();
    static Action ChooseAbout();

    // --- UserInterface --------------------------------------------------
    void ShowNotice(NoticeKind kind, const std::string& text, const std::string* caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    int RunMainDialog(MainViewEvents& events, DialogPresentation presentation) override;

    // A main dialog as RunMainDialog would make it, with no loop, for
    // driving the events by hand. It counts as the current dialog.
    std::shared_ptr<MainView> OpenView();
    // Makes the current dialog gone, as the end of a modal loop does; its
    // strip goes with it.
    void DestroyView();

    // --- what happened ---------------------------------------------------
    std::vector<BoxCall> Boxes() const;
    std::vector<ViewCall> Calls() const;
    // Calls that changed a live dialog (version, status, buttons, the bar's
    // begin and end).
    std::vector<ViewCall> ControlChanges() const;
    std::string VersionText() const;
    std::string StatusText() const;
    bool Enabled(ViewButton button) const;
    ProgressState Progress() const;
    StripRecord Strip() const;
    std::optional<int> EndCode() const;  // first end code recorded on the current dialog
    bool ViewAlive() const;
    int AboutBoxes() const;
    int DialogRuns() const;
    std::vector<DialogPresentation> Presentations() const;  // each run's, in order
    std::vector<std::string> AboutOffers() const;
    std::thread::id LoopThread() const;

    // Waits (real time, bounded) until `condition` holds or the dialog has
    // ended; true when the condition holds.
    bool WaitFor(const Condition& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    bool WaitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  private:
    class View;
    struct State;
    struct Step {
        Condition condition;
        Action action;
    };

    // OnInitDialog and the loop of RunMainDialog.
    int RunLoop(MainViewEvents& events, std::chrono::milliseconds timeout);
    // Records the box, lets the responder answer it, keeps the answer.
    bool Ask(BoxCall call, bool answer);

    std::shared_ptr<State> state_;
    std::vector<Step> script_;
};

}  // namespace tavrin
