/*
 * Stands in for the user interface in tests: a scripted modal loop plays the user against the
 * dialog's events, while a view records what the program does to the dialog. The fake and its
 * views share one State behind a mutex, and threads waiting on it are woken through a condition
 * variable. A view carries the serial of the dialog it was opened for, which is how calls that
 * come too late are told apart and kept from changing the dialog. The script lies outside that
 * lock, so it has to be complete before RunMainDialog starts.
 */
#include "support/fake_ui.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "res/texts.h"

namespace tavrin {

// Held through a shared_ptr by the fake and by its views, so a view kept by another thread still
// has a mutex to lock after the fake is gone. The fields below are read and written with that
// mutex held, and the helper methods expect the caller to hold it.
struct FakeUi::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;

    bool failStrip = false;
    bool failDialog = false;
    std::chrono::milliseconds loopTimeout{60000};

    BoxResponder responder;
    bool answerYes = true;
    std::vector<BoxCall> boxes;
    std::vector<ViewCall> calls;

    // the current dialog
    int serial = 0;
    bool alive = false;
    // Empty while the dialog runs. It outlives the dialog, so tests can read it afterwards, until
    // the next OpenView clears it.
    std::optional<int> endCode;
    std::string version;
    std::string status;
    bool upgradeEnabled = false;
    bool closeEnabled = true;
    ProgressState progress;
    std::vector<std::string> aboutOffers;

    int aboutBoxes = 0;
    int dialogRuns = 0;
    std::vector<DialogPresentation> presentations;  // one per dialog run
    std::thread::id loopThread;

    // Not cleared by ResetView: the record of the last strip stays until another one is opened.
    StripRecord strip;

    // The serial matters as well as alive: with a second dialog up, serial is 2, so a view made
    // with serial 1 stays dead.
    bool Live(int viewSerial) const { return alive && serial == viewSerial; }

    // Stamps the calling thread, so it has to run on the thread that made the view call.
    void Record(ViewCall call) {
        call.thread = std::this_thread::get_id();
        calls.push_back(std::move(call));
        changed.notify_all();
    }

    // The dialog as its template makes it.
    void ResetView() {
        // Cuts off views of earlier dialogs. The recorded calls, boxes and counters are left alone
        // and run on across dialogs.
        ++serial;
        alive = true;
        endCode.reset();
        version.clear();
        status = TAVRIN_TEXT_MAIN_INTRODUCTION;
        upgradeEnabled = false;
        closeEnabled = true;
        progress = ProgressState{};
        aboutOffers.clear();
    }

    // The dialog is gone, and its strip with it, as the view's contract
    // says; the strip's record keeps what the run itself did (no "close").
    void Gone() {
        alive = false;
        strip.open = false;
        strip.visible = false;
        changed.notify_all();
    }

    // Lists a thread once, in order of first use, however many strip calls it makes.
    void NoteStripThread() {
        const std::thread::id me = std::this_thread::get_id();
        if (std::find(strip.threads.begin(), strip.threads.end(), me) == strip.threads.end())
            strip.threads.push_back(me);
    }
};

// --- the main dialog's view ---------------------------------------------------

class FakeUi::View : public MainView {
  public:
    View(std::shared_ptr<State> state, int serial) : state_(std::move(state)), serial_(serial) {}

    void ShowDeviceVersion(const std::string& text) override {
        Change(ViewCallKind::Version, text, [&] { state_->version = text; });
    }

    void ShowStatus(const std::string& text) override {
        Change(ViewCallKind::Status, text, [&] { state_->status = text; });
    }

    void EnableButton(ViewButton button, bool enabled) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        const bool live = state_->Live(serial_);
        // A late call changes no button but is still recorded below, with live false.
        if (live) (button == ViewButton::Upgrade ? state_->upgradeEnabled : state_->closeEnabled) = enabled;
        ViewCall call;
        call.kind = ViewCallKind::Enable;
        call.button = button;
        call.enabled = enabled;
        call.live = live;
        state_->Record(std::move(call));
    }

    void OfferAbout(const std::string& text) override {
        Change(ViewCallKind::OfferAbout, text, [&] { state_->aboutOffers.push_back(text); });
    }

    // Counted only, with no ViewCall. Between EndDialog and the loop noticing it the view is still
    // live, hence the separate look at endCode.
    void ShowAbout() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Not once the dialog has been ended.
        if (!state_->Live(serial_) || state_->endCode) return;
        ++state_->aboutBoxes;
        state_->changed.notify_all();
    }

    void BeginProgress(std::uint32_t total) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        const bool live = state_->Live(serial_);
        if (live) {
            state_->progress.total = total;
            // Steps restart with each bar, while begins and ends add up over the whole dialog.
            state_->progress.steps = 0;
            ++state_->progress.begins;
        }
        ViewCall call;
        call.kind = ViewCallKind::BeginProgress;
        call.total = total;
        call.live = live;
        state_->Record(std::move(call));
    }

    // Live steps leave no ViewCall, only a count; a step after the dialog has gone is recorded, so
    // that a test can find it.
    void StepProgress() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->Live(serial_)) {
            ++state_->progress.steps;  // one per chunk: counted, not kept
            state_->changed.notify_all();
            return;
        }
        ViewCall call;
        call.kind = ViewCallKind::StepProgress;
        call.live = false;
        state_->Record(std::move(call));
    }

    void EndProgress() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        const bool live = state_->Live(serial_);
        if (live) ++state_->progress.ends;
        ViewCall call;
        call.kind = ViewCallKind::EndProgress;
        call.live = live;
        state_->Record(std::move(call));
    }

    bool OpenStrip(std::uint32_t total) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // A refused strip leaves the previous record untouched.
        if (state_->failStrip || !state_->Live(serial_)) return false;
        StripRecord& strip = state_->strip;
        // Carried over the reset below: a second strip starts with opened 2 and steps 0.
        const int opened = strip.opened + 1;
        strip = StripRecord{};
        strip.opened = opened;
        strip.open = true;
        strip.total = total;
        strip.calls.push_back("open " + std::to_string(total));
        state_->NoteStripThread();
        state_->changed.notify_all();
        return true;
    }

    void StepStrip() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        StripRecord& strip = state_->strip;
        if (!strip.open) return;
        // Only the first step enters the call list, and visibility is noted before the step itself
        // shows the strip. Three steps of a strip of 5, then a close, read "open 5", "step",
        // "close".
        if (strip.steps == 0) {
            strip.visibleAtFirstStep = strip.visible;
            strip.calls.push_back("step");
        }
        strip.visible = true;
        ++strip.steps;
        state_->NoteStripThread();
        state_->changed.notify_all();
    }

    void CloseStrip() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        StripRecord& strip = state_->strip;
        // Once Gone has closed the strip, a late close adds nothing to the record.
        if (!strip.open) return;
        strip.calls.push_back("close");
        strip.open = false;
        strip.visible = false;
        // Set only by an explicit close, which tells it from a strip that went away with its
        // dialog.
        strip.closed = true;
        state_->NoteStripThread();
        state_->changed.notify_all();
    }

    void EndDialog(int endCode) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        const bool live = state_->Live(serial_);
        // The first code wins: EndDialog(1) followed by EndDialog(2) ends the dialog with 1,
        // though both calls are recorded. The view stays live until the loop sees the code.
        if (live && !state_->endCode) state_->endCode = endCode;
        ViewCall call;
        call.kind = ViewCallKind::End;
        call.endCode = endCode;
        call.live = live;
        state_->Record(std::move(call));
    }

  private:
    // Runs apply under the lock and only for a live view, but records the call either way. The
    // mutex is not recursive, so apply must not call back into the fake.
    template <typename Apply>
    void Change(ViewCallKind kind, const std::string& text, Apply apply) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        const bool live = state_->Live(serial_);
        if (live) apply();
        ViewCall call;
        call.kind = kind;
        call.text = text;
        call.live = live;
        state_->Record(std::move(call));
    }

    std::shared_ptr<State> state_;
    const int serial_;
};

// --- FakeUi ------------------------------------------------------------------

FakeUi::FakeUi() : state_(std::make_shared<State>()) {}

FakeUi::~FakeUi() = default;

void FakeUi::FailStripCreation() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->failStrip = true;
}

void FakeUi::FailDialogCreation() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->failDialog = true;
}

// The limit covers the whole loop, not one step, and is read as RunMainDialog starts; a change
// during a run counts from the next one.
void FakeUi::SetLoopTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->loopTimeout = timeout;
}

void FakeUi::AnswerBoxes(BoxResponder responder) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->responder = std::move(responder);
}

void FakeUi::AnswerYesNo(bool yes) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->answerYes = yes;
}

void FakeUi::AfterInit(Action action) {
    // Always ready, so the action runs as soon as the steps queued before it are done.
    script_.push_back(Step{[] { return true; }, std::move(action)});
}

// Steps run strictly in the order queued: a condition is not tried until the steps before it have
// run, even if it already holds.
void FakeUi::When(Condition condition, Action action) {
    script_.push_back(Step{std::move(condition), std::move(action)});
}

FakeUi::Action FakeUi::PressUpgrade() {
    return [](MainViewEvents& events) { events.OnOK(); };
}

FakeUi::Action FakeUi::PressClose() {
    return [](MainViewEvents& events) { events.OnCancel(); };
}

FakeUi::Action FakeUi::ChooseAbout() {
    return [](MainViewEvents& events) { events.OnAbout(); };
}

// Records the box before asking for the answer, so another thread can see it while it is still
// open. The responder is copied out and called without the lock, which lets it block or read the
// fake. With no responder set, the answer passed in stands.
bool FakeUi::Ask(BoxCall call, bool answer) {
    BoxResponder responder;
    std::size_t index;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // An index, not a reference: other boxes may be added meanwhile and move the vector's
        // elements.
        index = state_->boxes.size();
        state_->boxes.push_back(call);
        responder = state_->responder;
        state_->changed.notify_all();
    }
    if (responder) answer = responder(call);  // may block, as the user takes their time
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Stays false for a notice, whatever the responder returned.
    state_->boxes[index].answeredYes = call.question && answer;
    state_->changed.notify_all();
    return answer;
}

void FakeUi::ShowNotice(NoticeKind kind, const std::string& text, const std::string* caption) {
    BoxCall call;
    call.text = text;
    if (caption != nullptr) call.caption = *caption;
    call.kind = kind;
    call.thread = std::this_thread::get_id();
    Ask(std::move(call), false);
}

bool FakeUi::AskYesNo(const std::string& text, const std::string& caption) {
    BoxCall call;
    call.text = text;
    call.caption = caption;
    call.question = true;
    call.thread = std::this_thread::get_id();
    bool answer;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Only the default; a responder given to AnswerBoxes overrides it.
        answer = state_->answerYes;
    }
    return Ask(std::move(call), answer);
}

std::shared_ptr<MainView> FakeUi::OpenView() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->ResetView();
    return std::make_shared<View>(state_, state_->serial);
}

// Leaves endCode as it is, so a dialog left by an exception may have none.
void FakeUi::DestroyView() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->Gone();
}

// The lock is dropped before the loop starts, because the events call the view, which takes the
// same mutex.
int FakeUi::RunMainDialog(MainViewEvents& events, DialogPresentation presentation) {
    std::chrono::milliseconds timeout;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        ++state_->dialogRuns;
        state_->presentations.push_back(presentation);
        state_->loopThread = std::this_thread::get_id();
        // The failed run still counts in dialogRuns and presentations, but OnInitDialog is not
        // called and no view is made.
        if (state_->failDialog) return -1;
        timeout = state_->loopTimeout;
    }
    try {
        return RunLoop(events, timeout);
    } catch (...) {
        // An exception out of an event ends the dialog and leaves through here.
        DestroyView();
        throw;
    }
}

int FakeUi::RunLoop(MainViewEvents& events, std::chrono::milliseconds timeout) {
    // Comes before any scripted step. If it already ends the dialog, the loop breaks at once and
    // no step runs.
    events.OnInitDialog(OpenView());

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Local to the run, so another dialog plays the script again from its first step.
    std::size_t next = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (state_->endCode) break;
        }
        // the user's next move, checked without the lock: a condition may look at the fake
        if (next < script_.size() && script_[next].condition()) {
            script_[next].action(events);
            ++next;
            // Back to the end code first: a step that ended the dialog keeps the following ones
            // from running.
            continue;
        }
        std::unique_lock<std::mutex> lock(state_->mutex);
        // Wakes early only for an end code. The 1 ms limit makes the script's conditions polled,
        // since they may depend on things that do not notify this variable.
        state_->changed.wait_for(lock, std::chrono::milliseconds(1),
                                 [this] { return state_->endCode.has_value(); });
        // Checked again under the lock, so a code that came in during the wait is not overwritten
        // by the timeout.
        if (!state_->endCode && std::chrono::steady_clock::now() > deadline) {
            state_->endCode = kLoopTimedOut;
            ADD_FAILURE() << "the modal loop was never ended (" << next << " of " << script_.size()
                          << " scripted steps done)";
        }
    }

    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->Gone();  // later calls do nothing
    // The loop breaks only once a code is set, so there is a value here.
    return *state_->endCode;
}

std::vector<BoxCall> FakeUi::Boxes() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->boxes;
}

std::vector<ViewCall> FakeUi::Calls() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->calls;
}

// Keeps, in call order, the live calls that alter the dialog's controls; single progress steps,
// About offers, the end call and late calls are left out.
std::vector<ViewCall> FakeUi::ControlChanges() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<ViewCall> changes;
    for (const ViewCall& call : state_->calls) {
        const bool control = call.kind == ViewCallKind::Version ||
                             call.kind == ViewCallKind::Status ||
                             call.kind == ViewCallKind::Enable ||
                             call.kind == ViewCallKind::BeginProgress ||
                             call.kind == ViewCallKind::EndProgress;
        if (control && call.live) changes.push_back(call);
    }
    return changes;
}

std::string FakeUi::VersionText() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->version;
}

std::string FakeUi::StatusText() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->status;
}

bool FakeUi::Enabled(ViewButton button) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return button == ViewButton::Upgrade ? state_->upgradeEnabled : state_->closeEnabled;
}

ProgressState FakeUi::Progress() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->progress;
}

StripRecord FakeUi::Strip() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->strip;
}

// Has a value as soon as EndDialog is called on a live view, which can be before RunMainDialog
// returns.
std::optional<int> FakeUi::EndCode() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->endCode;
}

bool FakeUi::ViewAlive() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->alive;
}

int FakeUi::AboutBoxes() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->aboutBoxes;
}

int FakeUi::DialogRuns() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->dialogRuns;
}

std::vector<DialogPresentation> FakeUi::Presentations() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->presentations;
}

// Only those of the latest dialog, whereas AboutBoxes counts over all runs.
std::vector<std::string> FakeUi::AboutOffers() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->aboutOffers;
}

std::thread::id FakeUi::LoopThread() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->loopThread;
}

// The condition is called without the lock, as it will often use the readers above, which take it.
// It is tested before the deadline, so even a zero timeout gives it one try.
bool FakeUi::WaitFor(const Condition& condition, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::unique_lock<std::mutex> lock(state_->mutex);
        // A change may fall between the test and this wait and its notification be missed; the
        // short limit means it is seen about 1 ms later.
        state_->changed.wait_for(lock, std::chrono::milliseconds(1));
    }
}

// Also returns true at once for the code left by an earlier dialog, until the next one opens.
bool FakeUi::WaitForEnd(std::chrono::milliseconds timeout) const {
    return WaitFor([this] { return EndCode().has_value(); }, timeout);
}

}  // namespace tavrin
