/*
 * Holds the state of one dialog's controls and turns changes to it into terminal lines and a new
 * panel picture. The calls made through DialogWindow take the terminal's lock themselves, while
 * the methods given a Lock run under the one their caller holds, so the first kind may call the
 * second but not the reverse. A change is compared with the stored state, stored, printed if the
 * window is showing, then published. EndDialog only records a code: the modal loop notices it
 * through Ended, reads EndCode and calls Destroy.
 */
#include "platform/console/console_dialog_window.h"

#include "res/resource_ids.h"

namespace tavrin {

namespace {

// Gives 0 for a control that has no key on the panel.
char KeyOf(int controlId) {
    if (controlId == IDC_UPGRADE) return 'U';
    if (controlId == IDC_CLOSE) return 'C';
    return 0;
}

}  // namespace

// Text and enabled state are copied from the template into each Control, so later changes leave
// the template's own values alone.
ConsoleDialogWindow::ConsoleDialogWindow(ConsoleTerminal& terminal, const DialogTemplate& dialog,
                                         bool printed)
    : terminal_(terminal), caption_(dialog.caption), printed_(printed) {
    for (const ControlTemplate& fromTemplate : dialog.controls)
        controls_.push_back(
            Control{fromTemplate, fromTemplate.text, fromTemplate.enabled, ProgressBarState{}, 0});
}

// The pointer stays valid after the search because controls_ gets its elements in the constructor
// and does not grow afterwards. Null for an id the template lacks, which callers treat like a
// destroyed window.
ConsoleDialogWindow::Control* ConsoleDialogWindow::Find(int controlId) {
    for (Control& control : controls_)
        if (control.fromTemplate.id == controlId) return &control;
    return nullptr;
}

void ConsoleDialogWindow::SetControlText(int controlId, const std::string& text) {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    Control* control = destroyed_ ? nullptr : Find(controlId);
    // Setting the same text again prints nothing. A new text set before Show is still stored, and
    // appears when Show prints the whole window.
    if (control == nullptr || control->text == text) return;
    control->text = text;
    // A progress bar draws no text.
    if (Printing() && control->fromTemplate.kind != ControlKind::Progress)
        PrintControl(lock, *control);
    Publish(lock);
}

void ConsoleDialogWindow::EnableControl(int controlId, bool enable) {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    Control* control = destroyed_ ? nullptr : Find(controlId);
    if (control == nullptr || control->enabled == enable) return;
    control->enabled = enable;
    // Only a button looks different when disabled.
    if (Printing() && control->fromTemplate.kind == ControlKind::Button)
        PrintButton(lock, *control);
    Publish(lock);
    terminal_.NotifyChanged();  // the end of input waits for an enabled Close button
}

std::intptr_t ConsoleDialogWindow::SendControlMessage(int controlId, unsigned message,
                                                      std::uintptr_t wParam, std::intptr_t lParam) {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    Control* control = destroyed_ ? nullptr : Find(controlId);
    if (control == nullptr || control->fromTemplate.kind != ControlKind::Progress) return 0;
    // The bar takes the message even while the window is hidden or silent, so progress made before
    // Show is not lost; only the printing depends on visibility.
    const std::intptr_t result = control->bar.Handle(message, wParam, lParam);
    // At most one line per percent, however many steps make it.
    if (Printing() && control->bar.Percent() != control->shownPercent) {
        PrintControl(lock, *control);
        Publish(lock);
    }
    return result;
}

void ConsoleDialogWindow::UpdateAndShow() {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    if (!destroyed_) Show(lock);
}

void ConsoleDialogWindow::EndDialog(int endCode) {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    // The first end code stands: EndDialog(1) followed by EndDialog(2) leaves 1. The test is for a
    // code being present, not for its value, so ending with 0 counts as ended too.
    if (destroyed_ || endCode_) return;
    endCode_ = endCode;
    // Wakes the modal loop, which may be waiting in the terminal with no input coming.
    terminal_.NotifyChanged();
}

// An item added before Show is named in the hint of words to type; one added later reaches the
// picture only.
void ConsoleDialogWindow::AppendSystemMenuItem(unsigned command, const std::string& /*text*/) {
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    if (destroyed_) return;
    systemMenuCommands_.push_back(command);
    Publish(lock);
}

void ConsoleDialogWindow::Show(const ConsoleTerminal::Lock& lock) {
    if (visible_ || destroyed_) return;
    // Must be set before Printing() is asked, since that requires a visible window. A silent
    // window is marked visible as well, though nothing is printed for it.
    visible_ = true;
    if (!Printing()) return;
    terminal_.Print(lock, "dialog", caption_);
    for (Control& control : controls_) PrintControl(lock, control);
    Publish(lock);
    // A panel names its keys on the frame.
    if (terminal_.DrawsScreen(lock)) return;
    terminal_.Print(
        lock, "input",
        systemMenuCommands_.empty() ? "type upgrade or close" : "type upgrade, close or about");
}

void ConsoleDialogWindow::Destroy(const ConsoleTerminal::Lock& lock) {
    if (destroyed_) return;
    // Has to come before destroyed_ is set: Printing() is false from then on, and the "closed"
    // line and the removal of the picture would be skipped.
    if (Printing()) {
        terminal_.Print(lock, "dialog", "closed");
        terminal_.Picture(lock).dialog.reset();
        terminal_.Repaint(lock);
    }
    destroyed_ = true;
}

// Rebuilds the whole picture from the stored state, so callers change that state first and publish
// last.
void ConsoleDialogWindow::Publish(const ConsoleTerminal::Lock& lock) {
    if (!Printing()) return;
    DialogPicture picture{caption_, {}, !systemMenuCommands_.empty()};
    for (const Control& control : controls_)
        picture.controls.push_back(ControlPicture{KeyOf(control.fromTemplate.id),
                                                  control.fromTemplate.kind, control.text,
                                                  control.enabled, control.bar.Percent()});
    terminal_.Picture(lock).dialog = std::move(picture);
    terminal_.Repaint(lock);
}

bool ConsoleDialogWindow::Ended(const ConsoleTerminal::Lock& /*lock*/) const {
    return endCode_.has_value();
}

int ConsoleDialogWindow::EndCode(const ConsoleTerminal::Lock& /*lock*/) const {
    return endCode_.value_or(0);
}

// An unknown id reads as disabled, so the modal loop refuses a press on a button the dialog does
// not have.
bool ConsoleDialogWindow::IsEnabled(const ConsoleTerminal::Lock& /*lock*/, int controlId) const {
    for (const Control& control : controls_)
        if (control.fromTemplate.id == controlId) return control.enabled && !destroyed_;
    return false;
}

std::optional<unsigned> ConsoleDialogWindow::SystemMenuCommand(
    const ConsoleTerminal::Lock& /*lock*/) const {
    if (systemMenuCommands_.empty()) return std::nullopt;
    return systemMenuCommands_.back();
}

bool ConsoleDialogWindow::IsDestroyed(const ConsoleTerminal::Lock& /*lock*/) const {
    return destroyed_;
}

void ConsoleDialogWindow::PrintControl(const ConsoleTerminal::Lock& lock, Control& control) {
    if (control.fromTemplate.kind == ControlKind::Progress) {
        // Remembers the percent just printed; SendControlMessage compares against it to decide
        // whether a step deserves a new line.
        control.shownPercent = control.bar.Percent();
        terminal_.Print(lock, control.fromTemplate.name,
                        std::to_string(control.bar.Percent()) + "%");
    } else if (control.fromTemplate.kind == ControlKind::Button) {
        PrintButton(lock, control);
    } else {
        terminal_.Print(lock, control.fromTemplate.name, control.text);
    }
}

void ConsoleDialogWindow::PrintButton(const ConsoleTerminal::Lock& lock, const Control& control) {
    terminal_.Print(lock, control.fromTemplate.name,
                    control.text + (control.enabled ? ": enabled" : ": disabled"));
}

}  // namespace tavrin
