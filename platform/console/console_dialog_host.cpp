#include "platform/console/console_dialog_host.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/console/console_dialog_window.h"
#include "platform/console/console_geometry.h"
#include "platform/console/console_strip_window.h"
#include "platform/console/dialog_templates.h"
#include "res/resource_ids.h"

namespace tavrin {

namespace {

// How often the loop asks the handler whether the work a button started has
// ended, while that is all the end of input waits for: the work does not
// announce its end, so this one wait polls.
constexpr std::chrono::milliseconds kWorkPollInterval{20};

constexpr const char* kInterruptRefused =
    "Ctrl-C: the upgrade is running and must not be interrupted; Close is possible once it "
    "has ended.";

// What pressing `command` does on `window` now: the handler call to make, or
// nothing when the control is disabled or missing (reported when printed).
std::function<void()> Press(ConsoleCommand command, ConsoleDialogWindow& window,
                            DialogHandler& handler, ConsoleTerminal& terminal,
                            const ConsoleTerminal::Lock& lock, bool printed) {
    const auto refuse = [&](const char* why) {
        // On a panel a disabled button's key does nothing, as a click does.
        if (printed && !terminal.DrawsScreen(lock)) terminal.Print(lock, "input", why);
        return std::function<void()>();
    };
    switch (command) {
        case ConsoleCommand::Upgrade:
            if (!window.IsEnabled(lock, IDC_UPGRADE)) return refuse("upgrade: Upgrade is disabled");
            return [&handler] { handler.OnOK(); };
        case ConsoleCommand::Close:
            if (!window.IsEnabled(lock, IDC_CLOSE)) return refuse("close: Close is disabled");
            return [&handler] { handler.OnCancel(); };
        case ConsoleCommand::Interrupt:
            return [&handler] { handler.OnCancel(); };
        case ConsoleCommand::About: {
            // A dialog kept off the terminal (silent and progress modes)
            // opens no box: the run that ends by itself would wait for it.
            if (!printed) return std::function<void()>();
            const std::optional<unsigned> item = window.SystemMenuCommand(lock);
            if (!item) return refuse("about: the window has no About item");
            const unsigned id = *item;
            return [&handler, id] { handler.OnSysCommand(id); };
        }
    }
    return std::function<void()>();
}

}  // namespace

void ConsoleDialogHost::SetPresentation(bool printed, bool closeAtEndOfInput) {
    printed_ = printed;
    closeAtEndOfInput_ = closeAtEndOfInput;
}

int ConsoleDialogHost::RunModal(int templateId, DialogHandler& handler) {
    const DialogTemplate* dialog = FindDialogTemplate(templateId);
    if (dialog == nullptr) return -1;
    auto window = std::make_shared<ConsoleDialogWindow>(terminal_, *dialog, printed_);

    handler.OnInitDialog(window);

    ConsoleTerminal::Lock lock = terminal_.Acquire();
    // A dialog ended during its initialisation is never shown.
    if (!window->Ended(lock)) window->Show(lock);
    terminal_.SetDialogRunning(lock, true);

    bool closedByEndOfInput = false;
    while (!window->Ended(lock)) {
        if (const auto command = terminal_.TakeCommand(lock)) {
            const std::function<void()> call =
                Press(*command, *window, handler, terminal_, lock, printed_);
            if (call) {
                lock.unlock();
                call();
                lock.lock();
            }
            // The handler refuses to close while its upgrade runs.
            if (*command == ConsoleCommand::Interrupt && !window->Ended(lock))
                terminal_.Print(lock, "input", kInterruptRefused);
            continue;
        }
        const bool endOfInputMayClose = closeAtEndOfInput_ && !closedByEndOfInput &&
                                        terminal_.InputDrained(lock) &&
                                        window->IsEnabled(lock, IDC_CLOSE);
        if (!endOfInputMayClose) {
            terminal_.Wait(lock);
        } else if (handler.WorkRunning()) {
            terminal_.WaitFor(lock, kWorkPollInterval);
        } else {
            closedByEndOfInput = true;  // once: a handler may refuse to close
            lock.unlock();
            handler.OnCancel();
            lock.lock();
        }
    }
    terminal_.SetDialogRunning(lock, false);
    const int endCode = window->EndCode(lock);
    window->Destroy(lock);
    return endCode;
}

void ConsoleDialogHost::RunAboutBox() {
    const AboutBoxTexts& about = AboutBox();
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    terminal_.Print(lock, "about", about.caption);
    for (const char* line : about.lines) terminal_.Print(lock, "about", line);
    terminal_.AwaitAnswer(lock, BoxKind::Ok, "about", about.caption,
                          std::vector<std::string>(about.lines.begin(), about.lines.end()));
}

std::unique_ptr<StripWindow> ConsoleDialogHost::CreateStrip(DialogWindow& parent) {
    if (auto* console = dynamic_cast<ConsoleDialogWindow*>(&parent)) {
        ConsoleTerminal::Lock lock = terminal_.Acquire();
        if (console->IsDestroyed(lock)) return nullptr;
    }
    return std::make_unique<ConsoleStripWindow>(terminal_, kStripCreatedRect);
}

}  // namespace tavrin
