/*
 * Runs the main dialog as text: it stores the controls, the progress counters and the end code,
 * and shows them as printed lines and as a panel picture. The MainView calls take the terminal's
 * lock themselves; the methods given a Lock expect the modal loop, or a method here, to hold it
 * already. Updates made before Show are only stored, and Show then prints everything at once. The
 * dialog ends in two steps: EndDialog records the code and wakes the loop, and Destroy later
 * closes the strip and removes the picture.
 */
#include "platform/console/console_main_view.h"

#include <iterator>

#include "res/texts.h"

namespace tavrin {

namespace {

// The main dialog as it starts, top to bottom: version field, status text,
// progress bar (it draws no text), then the two buttons.
constexpr const char* kMainCaption = TAVRIN_TEXT_MAIN_CAPTION;
// These are positions in kMainControls and therefore in controls_, so a control added or moved
// there needs the same change here. kUpgrade, for example, is 3, the fourth row.
enum ControlIndex { kVersion, kStatus, kProgress, kUpgrade, kClose };
// A key of 0 means that no key on the panel presses the control.
struct ControlStart {
    ControlKind kind;
    const char* tag;
    char key;
    const char* text;
    bool enabled;
};
constexpr ControlStart kMainControls[] = {
    {ControlKind::Text, "version", 0, "", true},
    {ControlKind::Text, "status", 0, TAVRIN_TEXT_MAIN_INTRODUCTION, true},
    {ControlKind::Progress, "progress", 0, TAVRIN_TEXT_PROGRESS_BAR, true},
    {ControlKind::Button, "button", 'U', TAVRIN_TEXT_UPGRADE_BUTTON, false},
    {ControlKind::Button, "button", 'C', TAVRIN_TEXT_CLOSE_BUTTON, true},
};

// The About box: its caption over its lines.
constexpr const char* kAboutCaption = TAVRIN_TEXT_ABOUT_CAPTION;
constexpr const char* kAboutLines[] = {TAVRIN_TEXT_ABOUT_VERSION, TAVRIN_COPYRIGHT};

}  // namespace

ConsoleMainView::ConsoleMainView(ConsoleTerminal& terminal, bool printed)
    : terminal_(terminal), printed_(printed), strip_(terminal) {
    // Keeps the table's order, which the ControlIndex lookups and the top-to-bottom printing both
    // rely on.
    for (const ControlStart& start : kMainControls)
        controls_.push_back(Control{start.kind, start.tag, start.key, start.text, start.enabled});
}

ConsoleMainView::Control& ConsoleMainView::ButtonControl(ViewButton button) {
    return controls_[button == ViewButton::Upgrade ? kUpgrade : kClose];
}

void ConsoleMainView::ShowDeviceVersion(const std::string& text) {
    SetText(controls_[kVersion], text);
}

void ConsoleMainView::ShowStatus(const std::string& text) {
    SetText(controls_[kStatus], text);
}

// Callers pick the control before the lock is taken. That works because controls_ does not change
// size after construction; the text itself is read and written only under the lock.
void ConsoleMainView::SetText(Control& control, const std::string& text) {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    if (destroyed_ || control.text == text) return;
    control.text = text;
    if (Printing()) PrintControl(lock, control);
    Publish(lock);
}

void ConsoleMainView::EnableButton(ViewButton button, bool enabled) {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    Control& control = ButtonControl(button);
    if (destroyed_ || control.enabled == enabled) return;
    control.enabled = enabled;
    if (Printing()) PrintControl(lock, control);
    Publish(lock);
    terminal_.NotifyChanged();  // the end of input waits for an enabled Close button
}

void ConsoleMainView::OfferAbout(const std::string& /*text*/) {
    // The terminal names the item by its word, "about", or its key.
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    if (destroyed_) return;
    // Show's typed-word hint reads this flag, so the offer has to come before Show for "about" to
    // be named there.
    offersAbout_ = true;
    Publish(lock);
}

void ConsoleMainView::ShowAbout() {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    // An ended dialog opens no box, so the caller is not left waiting for an answer to it.
    if (destroyed_ || endCode_) return;
    terminal_.Print(lock, "about", kAboutCaption);
    for (const char* line : kAboutLines) terminal_.Print(lock, "about", line);
    terminal_.AwaitAnswer(lock, BoxKind::Ok, "about", kAboutCaption,
                          std::vector<std::string>(std::begin(kAboutLines), std::end(kAboutLines)));
}

void ConsoleMainView::BeginProgress(std::uint32_t total) {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    if (destroyed_) return;
    progressDone_ = 0;
    progressTotal_ = total;
    // Tests for a difference, not for growth, so a second run that falls back from the percent
    // last printed gets a line as well.
    if (Printing() && Percent() != shownPercent_) {
        PrintControl(lock, controls_[kProgress]);
        Publish(lock);
    }
}

void ConsoleMainView::StepProgress() {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    if (destroyed_) return;
    // Stops at the total: with a total of 3, a fourth step leaves the count at 3.
    if (progressDone_ < progressTotal_) ++progressDone_;
    // At most one line per percent, however many steps make it.
    if (Printing() && Percent() != shownPercent_) {
        PrintControl(lock, controls_[kProgress]);
        Publish(lock);
    }
    // A step also brings up a dialog not yet shown. The check above printed nothing in that case,
    // and Show prints the bar with this step already counted. On a visible dialog this does
    // nothing.
    Show(lock);
}

// The counters are kept too, so later pictures carry the same percent until BeginProgress resets
// them.
void ConsoleMainView::EndProgress() {
    // The bar stays where it got to.
}

// False only when the dialog is already destroyed, in which case no strip was opened.
bool ConsoleMainView::OpenStrip(std::uint32_t total) {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    if (destroyed_) return false;
    strip_.Open(lock, total);
    return true;
}

void ConsoleMainView::StepStrip() {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    if (!destroyed_) strip_.Step(lock);
}

void ConsoleMainView::CloseStrip() {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    strip_.Close(lock);
}

void ConsoleMainView::EndDialog(int endCode) {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    // The first code wins, and 0 is a code like the others because only its presence is tested.
    if (destroyed_ || endCode_) return;
    endCode_ = endCode;
    terminal_.NotifyChanged();
}

void ConsoleMainView::Show(const ConsoleTerminal::Lock& lock) {
    if (visible_ || destroyed_) return;
    // Set first because Printing() depends on it. A silent dialog stops at the next line and so
    // registers no printer.
    visible_ = true;
    if (!Printing()) return;
    PrintWhole(lock);
    Publish(lock);
    // A panel that cannot draw after all hands the dialog to the lines.
    terminal_.SetDialogPrinter(lock, [this](const ConsoleTerminal::Lock& held) {
        if (Printing()) PrintWhole(held);
    });
}

// Serves both Show and the printer registered with the terminal. In the second case the dialog may
// have been on the panel before, so the hint is decided by whether the screen is drawn now.
void ConsoleMainView::PrintWhole(const ConsoleTerminal::Lock& lock) {
    terminal_.Print(lock, "dialog", kMainCaption);
    for (const Control& control : controls_) PrintControl(lock, control);
    // A panel names its keys on the frame.
    if (terminal_.DrawsScreen(lock)) return;
    terminal_.Print(lock, "input",
                    offersAbout_ ? "type upgrade, close or about" : "type upgrade or close");
}

void ConsoleMainView::Destroy(const ConsoleTerminal::Lock& lock) {
    if (destroyed_) return;
    // The registered printer holds a pointer to this view, so it must be withdrawn before the view
    // can go away.
    terminal_.SetDialogPrinter(lock, nullptr);
    // The strip is the dialog's own window and goes with it.
    strip_.Close(lock);
    // Asked while destroyed_ is still false; once it is set, Printing() would suppress the closing
    // line and leave the dialog in the picture.
    if (Printing()) {
        terminal_.Print(lock, "dialog", "closed");
        terminal_.Picture(lock).dialog.reset();
        terminal_.Repaint(lock);
    }
    destroyed_ = true;
}

bool ConsoleMainView::Ended(const ConsoleTerminal::Lock& /*lock*/) const {
    return endCode_.has_value();
}

int ConsoleMainView::EndCode(const ConsoleTerminal::Lock& /*lock*/) const {
    return endCode_.value_or(0);
}

// A destroyed dialog reports its buttons as disabled whatever their stored state.
bool ConsoleMainView::IsEnabled(const ConsoleTerminal::Lock& /*lock*/, ViewButton button) const {
    return controls_[button == ViewButton::Upgrade ? kUpgrade : kClose].enabled && !destroyed_;
}

bool ConsoleMainView::OffersAbout(const ConsoleTerminal::Lock& /*lock*/) const {
    return offersAbout_ && !destroyed_;
}

void ConsoleMainView::PrintControl(const ConsoleTerminal::Lock& lock, const Control& control) {
    switch (control.kind) {
        case ControlKind::Progress:
            // Records what is printed, which BeginProgress and StepProgress compare with. The bar
            // has to be printed through here, or the same percent could appear twice.
            shownPercent_ = Percent();
            terminal_.Print(lock, control.tag, std::to_string(shownPercent_) + "%");
            break;
        case ControlKind::Button:
            terminal_.Print(lock, control.tag,
                            control.text + (control.enabled ? ": enabled" : ": disabled"));
            break;
        case ControlKind::Text:
            terminal_.Print(lock, control.tag, control.text);
            break;
    }
}

// Does nothing while the dialog is hidden or silent, so callers need not check first. Only the
// progress bar carries a percent; the other controls get 0.
void ConsoleMainView::Publish(const ConsoleTerminal::Lock& lock) {
    if (!Printing()) return;
    DialogPicture picture{kMainCaption, {}, offersAbout_};
    for (const Control& control : controls_)
        picture.controls.push_back(
            ControlPicture{control.key, control.kind, control.text, control.enabled,
                           control.kind == ControlKind::Progress ? Percent() : 0});
    terminal_.Picture(lock).dialog = std::move(picture);
    terminal_.Repaint(lock);
}

}  // namespace tavrin
