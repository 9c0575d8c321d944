#include "support/fake_ui.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "res/resource_ids.h"
#include "res/texts.h"

namespace tavrin {

void ApplyProgressMessage(ProgressState& bar, unsigned message, std::uintptr_t wParam,
                          std::intptr_t lParam) {
    switch (message) {
        case kPbmSetRange:
            bar.min = static_cast<std::uint16_t>(lParam & 0xFFFF);
            bar.max = static_cast<std::uint16_t>((lParam >> 16) & 0xFFFF);
            break;
        case kPbmSetRange32:
            bar.min = static_cast<std::int32_t>(wParam);
            bar.max = static_cast<std::int32_t>(lParam);
            break;
        case kPbmSetPos:
            bar.pos = static_cast<std::int32_t>(wParam);
            break;
        case kPbmSetStep:
            bar.step = static_cast<std::int32_t>(wParam);
            break;
        case kPbmStepIt:
            ++bar.steps;
            bar.pos += bar.step;
            if (bar.pos > bar.max && bar.max > bar.min) {
                // the control starts over from the beginning
                bar.pos = (bar.pos - bar.min) % (bar.max - bar.min) + bar.min;
                ++bar.wraps;
            }
            break;
        default:
            break;
    }
}

struct FakeUi::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;

    int screenWidth = 1920;
    int screenHeight = 1080;
    Rect stripRect{0, 0, 380, 24};
    bool failStrip = false;
    bool failDialog = false;
    std::chrono::milliseconds loopTimeout{60000};

    BoxResponder responder;
    int yesNoAnswer = kIdYes;
    std::vector<BoxCall> boxes;
    std::vector<UiEvent> events;

    // the current dialog window
    int windowSerial = 0;
    bool alive = false;
    std::optional<int> endCode;
    std::map<int, ControlState> controls;
    ProgressState progress;
    std::vector<std::pair<unsigned, std::string>> menu;
    std::optional<int> icon;

    int updateAndShows = 0;
    int aboutBoxes = 0;
    std::vector<int> modalTemplates;
    std::thread::id loopThread;

    int stripSerial = 0;
    StripRecord strip;

    bool Live(int serial) const { return alive && windowSerial == serial; }

    void Record(UiEvent event) {
        event.thread = std::this_thread::get_id();
        events.push_back(std::move(event));
        changed.notify_all();
    }

    void ResetWindow(int templateId) {
        ++windowSerial;
        alive = true;
        endCode.reset();
        controls.clear();
        progress = ProgressState{};
        updateAndShows = 0;
        menu.clear();
        icon.reset();
        if (templateId == IDD_FLASH_DIALOG) {
            controls[IDC_UPGRADE] = ControlState{TAVRIN_TEXT_UPGRADE_BUTTON, false};
            controls[IDC_CLOSE] = ControlState{TAVRIN_TEXT_CLOSE_BUTTON, true};
            controls[IDC_STATUS_TEXT] = ControlState{TAVRIN_TEXT_MAIN_INTRODUCTION, true};
            controls[IDC_PROGRESS] = ControlState{TAVRIN_TEXT_PROGRESS_BAR, true};
            controls[IDC_FIRMWARE_VERSION] = ControlState{"", true};
        }
    }
};

// --- the dialog window -----------------------------------------------------

class FakeUi::DialogWin : public DialogWindow {
  public:
    DialogWin(std::shared_ptr<State> state, int serial)
        : state_(std::move(state)), serial_(serial) {}

    void SetControlText(int controlId, const std::string& text) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        const bool live = state_->Live(serial_);
        if (live) state_->controls[controlId].text = text;
        UiEvent event;
        event.kind = UiEventKind::Text;
        event.control = controlId;
        event.text = text;
        event.windowAlive = live;
        state_->Record(std::move(event));
    }

    void EnableControl(int controlId, bool enable) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        const bool live = state_->Live(serial_);
        if (live) state_->controls[controlId].enabled = enable;
        UiEvent event;
        event.kind = UiEventKind::Enable;
        event.control = controlId;
        event.enabled = enable;
        event.windowAlive = live;
        state_->Record(std::move(event));
    }

    std::intptr_t SendControlMessage(int controlId, unsigned message, std::uintptr_t wParam,
                                     std::intptr_t lParam) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        const bool live = state_->Live(serial_);
        if (live && controlId == IDC_PROGRESS) {
            ApplyProgressMessage(state_->progress, message, wParam, lParam);
        }
        // Steps are counted on the bar, not kept one by one.
        if (message == kPbmStepIt && live) return 0;
        UiEvent event;
        event.kind = UiEventKind::Progress;
        event.control = controlId;
        event.message = message;
        event.wParam = wParam;
        event.lParam = lParam;
        event.windowAlive = live;
        state_->Record(std::move(event));
        return 0;
    }

    void UpdateAndShow() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // one per chunk: counted on a live window, kept only when it is gone
        if (state_->Live(serial_)) {
            ++state_->updateAndShows;
            return;
        }
        UiEvent event;
        event.kind = UiEventKind::UpdateAndShow;
        event.windowAlive = false;
        state_->Record(std::move(event));
    }

    void EndDialog(int endCode) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        const bool live = state_->Live(serial_);
        if (live && !state_->endCode) state_->endCode = endCode;
        UiEvent event;
        event.kind = UiEventKind::End;
        event.endCode = endCode;
        event.windowAlive = live;
        state_->Record(std::move(event));
    }

    void AppendSystemMenuItem(unsigned command, const std::string& text) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->Live(serial_)) state_->menu.emplace_back(command, text);
        UiEvent event;
        event.kind = UiEventKind::SystemMenu;
        event.control = static_cast<int>(command);
        event.text = text;
        state_->Record(std::move(event));
    }

    void SetIcon(int iconId) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->Live(serial_)) state_->icon = iconId;
        UiEvent event;
        event.kind = UiEventKind::Icon;
        event.control = iconId;
        state_->Record(std::move(event));
    }

  private:
    std::shared_ptr<State> state_;
    const int serial_;
};

// --- the progress strip ----------------------------------------------------

class FakeUi::StripWin : public StripWindow {
  public:
    StripWin(std::shared_ptr<State> state, int serial, Rect rect)
        : state_(std::move(state)), serial_(serial), rect_(rect) {}

    ~StripWin() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (Mine()) {
            state_->strip.destroyed = true;
            state_->strip.visible = false;
            state_->changed.notify_all();
        }
    }

    void Show(bool visible) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!Usable()) return;
        Note(visible ? "show 1" : "show 0");
        state_->strip.visible = visible;
    }

    std::intptr_t SendProgressMessage(unsigned message, std::uintptr_t wParam,
                                      std::intptr_t lParam) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!Usable()) return 0;
        StripRecord& strip = state_->strip;
        if (message == kPbmStepIt && strip.bar.steps == 0) {
            strip.visibleAtFirstStep = strip.visible;
        }
        switch (message) {
            case kPbmSetPos:
                Note("pos " + std::to_string(wParam));
                break;
            case kPbmSetRange:
                Note("range " + std::to_string(lParam & 0xFFFF) + " " +
                     std::to_string((lParam >> 16) & 0xFFFF));
                break;
            case kPbmSetRange32:
                Note("range32 " + std::to_string(wParam) + " " + std::to_string(lParam));
                break;
            case kPbmSetStep:
                Note("step " + std::to_string(wParam));
                break;
            case kPbmStepIt:
                Note("stepit");
                break;
            default:
                Note("message " + std::to_string(message));
                break;
        }
        ApplyProgressMessage(strip.bar, message, wParam, lParam);
        state_->changed.notify_all();
        return 0;
    }

    Rect WindowRect() override { return rect_; }

    void MoveBehindParent(int x, int y) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!Usable()) return;
        Note("move " + std::to_string(x) + " " + std::to_string(y));
        state_->strip.x = x;
        state_->strip.y = y;
        ++state_->strip.moves;
    }

    void Update() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!Usable()) return;
        Note("update");
        ++state_->strip.updates;
    }

    void Destroy() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!Usable()) return;
        Note("destroy");
        state_->strip.destroyed = true;
        state_->strip.visible = false;
        state_->changed.notify_all();
    }

  private:
    bool Mine() const { return state_->stripSerial == serial_; }
    bool Usable() const { return Mine() && !state_->strip.destroyed; }

    // Keeps every call but the per-chunk ones after the first chunk, which
    // are counted on the bar instead.
    void Note(const std::string& call) {
        StripRecord& strip = state_->strip;
        const bool perChunk = call == "show 1" || call == "stepit" || call == "update";
        const bool firstStep = strip.bar.steps == 0 || (call == "update" && strip.bar.steps == 1);
        if (!perChunk || firstStep) strip.calls.push_back(call);
        const std::thread::id me = std::this_thread::get_id();
        if (std::find(strip.threads.begin(), strip.threads.end(), me) == strip.threads.end()) {
            strip.threads.push_back(me);
        }
    }

    std::shared_ptr<State> state_;
    const int serial_;
    const Rect rect_;
};

// --- FakeUi ------------------------------------------------------------------

FakeUi::FakeUi() : state_(std::make_shared<State>()) {}

FakeUi::~FakeUi() = default;

void FakeUi::SetScreenSize(int width, int height) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->screenWidth = width;
    state_->screenHeight = height;
}

void FakeUi::SetStripRect(const Rect& rect) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stripRect = rect;
}

void FakeUi::FailStripCreation() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->failStrip = true;
}

void FakeUi::FailDialogCreation() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->failDialog = true;
}

void FakeUi::SetLoopTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->loopTimeout = timeout;
}

void FakeUi::AnswerBoxes(BoxResponder responder) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->responder = std::move(responder);
}

void FakeUi::AnswerYesNo(int answer) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->yesNoAnswer = answer;
}

void FakeUi::AfterInit(Action action) {
    script_.push_back(Step{[] { return true; }, std::move(action)});
}

void FakeUi::When(Condition condition, Action action) {
    script_.push_back(Step{std::move(condition), std::move(action)});
}

FakeUi::Action FakeUi::PressUpgrade() {
    return [](DialogHandler& handler) { handler.OnOK(); };
}

FakeUi::Action FakeUi::PressClose() {
    return [](DialogHandler& handler) { handler.OnCancel(); };
}

FakeUi::Action FakeUi::SystemCommand(unsigned command) {
    return [command](DialogHandler& handler) { handler.OnSysCommand(command); };
}

int FakeUi::MessageBox(const std::string& text, const std::string* caption, unsigned style) {
    BoxCall call;
    call.text = text;
    if (caption != nullptr) call.caption = *caption;
    call.style = style;
    call.thread = std::this_thread::get_id();
    BoxResponder responder;
    std::size_t index;
    int answer;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        index = state_->boxes.size();
        state_->boxes.push_back(call);
        responder = state_->responder;
        answer = (style & 0xFu) == kMbYesNo ? state_->yesNoAnswer : kIdOk;
        state_->changed.notify_all();
    }
    if (responder) answer = responder(call);  // may block, as the user takes their time
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->boxes[index].answer = answer;
    state_->changed.notify_all();
    return answer;
}

int FakeUi::SystemMetric(int index) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (index == kSmCxScreen) return state_->screenWidth;
    if (index == kSmCyScreen) return state_->screenHeight;
    return 0;
}

std::shared_ptr<DialogWindow> FakeUi::OpenWindow(int templateId) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->ResetWindow(templateId);
    return std::make_shared<DialogWin>(state_, state_->windowSerial);
}

void FakeUi::DestroyWindow() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->alive = false;
    state_->changed.notify_all();
}

int FakeUi::RunModal(int templateId, DialogHandler& handler) {
    std::chrono::milliseconds timeout;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->modalTemplates.push_back(templateId);
        state_->loopThread = std::this_thread::get_id();
        if (state_->failDialog) return -1;
        timeout = state_->loopTimeout;
    }
    std::shared_ptr<DialogWindow> window = OpenWindow(templateId);
    handler.OnInitDialog(window);
    window.reset();

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t next = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (state_->endCode) break;
        }
        // the user's next move, checked without the lock: a condition may look at the fake
        if (next < script_.size() && script_[next].condition()) {
            script_[next].action(handler);
            ++next;
            continue;
        }
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::milliseconds(1),
                                 [this] { return state_->endCode.has_value(); });
        if (!state_->endCode && std::chrono::steady_clock::now() > deadline) {
            state_->endCode = kLoopTimedOut;
            ADD_FAILURE() << "the modal loop was never ended (" << next << " of " << script_.size()
                          << " scripted steps done)";
        }
    }

    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->alive = false;  // the window is destroyed; later calls do nothing
    state_->changed.notify_all();
    return *state_->endCode;
}

void FakeUi::RunAboutBox() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->aboutBoxes;
    state_->changed.notify_all();
}

std::unique_ptr<StripWindow> FakeUi::CreateStrip(DialogWindow& /*parent*/) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->failStrip) return nullptr;
    ++state_->stripSerial;
    const int created = state_->strip.created + 1;
    state_->strip = StripRecord{};
    state_->strip.created = created;
    state_->strip.visible = true;  // the template makes it visible
    state_->strip.threads.push_back(std::this_thread::get_id());
    state_->changed.notify_all();
    return std::make_unique<StripWin>(state_, state_->stripSerial, state_->stripRect);
}

std::vector<BoxCall> FakeUi::Boxes() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->boxes;
}

std::vector<UiEvent> FakeUi::Events() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->events;
}

std::vector<UiEvent> FakeUi::ControlChanges() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<UiEvent> changes;
    for (const UiEvent& event : state_->events) {
        const bool control = event.kind == UiEventKind::Text || event.kind == UiEventKind::Enable ||
                             event.kind == UiEventKind::Progress ||
                             event.kind == UiEventKind::UpdateAndShow;
        if (control && event.windowAlive) changes.push_back(event);
    }
    return changes;
}

ControlState FakeUi::Control(int controlId) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->controls.find(controlId);
    return found == state_->controls.end() ? ControlState{} : found->second;
}

ProgressState FakeUi::Progress() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->progress;
}

StripRecord FakeUi::Strip() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->strip;
}

std::optional<int> FakeUi::EndCode() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->endCode;
}

bool FakeUi::WindowAlive() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->alive;
}

int FakeUi::AboutBoxes() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->aboutBoxes;
}

std::vector<int> FakeUi::ModalTemplates() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->modalTemplates;
}

std::vector<std::pair<unsigned, std::string>> FakeUi::SystemMenuItems() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->menu;
}

std::optional<int> FakeUi::Icon() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->icon;
}

int FakeUi::UpdateAndShowCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->updateAndShows;
}

std::thread::id FakeUi::LoopThread() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->loopThread;
}

bool FakeUi::WaitFor(const Condition& condition, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::milliseconds(1));
    }
}

bool FakeUi::WaitForEnd(std::chrono::milliseconds timeout) const {
    return WaitFor([this] { return EndCode().has_value(); }, timeout);
}

}  // namespace tavrin
