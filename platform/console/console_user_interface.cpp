#include "platform/console/console_user_interface.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

#include "platform/console/console_main_view.h"

namespace tavrin {

namespace {

// How often the loop asks whether the work an event started has ended,
// while that is all the end of input waits for: the work does not announce
// its end, so this one wait polls.
constexpr std::chrono::milliseconds kWorkPollInterval{20};

constexpr const char* kInterruptRefused =
    "Ctrl-C: the upgrade is running and must not be interrupted; Close is possible once it "
    "has ended.";

// The caption a box given none shows, as on Windows.
constexpr const char* kDefaultCaption = "Error";

// What pressing `command` does on `view` now: the event to send, or nothing
// when the button is disabled or missing (reported when printed).
std::function<void()> Press(ConsoleCommand command, ConsoleMainView& view, MainViewEvents& events,
                            ConsoleTerminal& terminal, const ConsoleTerminal::Lock& lock) {
    const auto refuse = [&](const char* why) {
        // On a panel a disabled button's key does nothing, as a click does.
        if (view.Printed() && !terminal.DrawsScreen(lock)) terminal.Print(lock, "input", why);
        return std::function<void()>();
    };
    switch (command) {
        case ConsoleCommand::Upgrade:
            if (!view.IsEnabled(lock, ViewButton::Upgrade))
                return refuse("upgrade: Upgrade is disabled");
            return [&events] { events.OnOK(); };
        case ConsoleCommand::Close:
            if (!view.IsEnabled(lock, ViewButton::Close)) return refuse("close: Close is disabled");
            return [&events] { events.OnCancel(); };
        case ConsoleCommand::Interrupt:
            return [&events] { events.OnCancel(); };
        case ConsoleCommand::About:
            // A dialog kept off the terminal (silent and progress modes)
            // opens no box: the run that ends by itself would wait for it.
            if (!view.Printed()) return std::function<void()>();
            if (!view.OffersAbout(lock)) return refuse("about: the window has no About item");
            return [&events] { events.OnAbout(); };
    }
    return std::function<void()>();
}

}  // namespace

ConsoleUserInterface::ConsoleUserInterface(ConsoleTerminal& terminal, ConsoleScreen* screen)
    : terminal_(terminal), screen_(screen) {
    if (screen_ != nullptr) terminal_.AttachScreen(screen_);
}

ConsoleUserInterface::~ConsoleUserInterface() {
    if (screen_ != nullptr) terminal_.AttachScreen(nullptr);
}

void ConsoleUserInterface::ShowNotice(NoticeKind /*kind*/, const std::string& text,
                                      const std::string* caption) {
    // The kind is the box's icon; the terminal shows none.
    Ask(BoxKind::Ok, text, caption);
}

bool ConsoleUserInterface::AskYesNo(const std::string& text, const std::string& caption) {
    return Ask(BoxKind::YesNo, text, &caption);
}

bool ConsoleUserInterface::Ask(BoxKind kind, const std::string& text, const std::string* caption) {
    const std::string title = caption != nullptr ? *caption : kDefaultCaption;
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    terminal_.Print(lock, "message", title.empty() ? text : title + ": " + text);
    return terminal_.AwaitAnswer(lock, kind, "message", title, {text}) == BoxButton::Yes;
}

int ConsoleUserInterface::RunMainDialog(MainViewEvents& events, DialogPresentation presentation) {
    const bool interactive = presentation == DialogPresentation::Interactive;
    auto view = std::make_shared<ConsoleMainView>(terminal_, interactive);
    ConsoleTerminal::Lock lock = terminal_.Acquire();
    // Sends an event without the lock, which the view's calls take.
    const auto send = [&lock](const std::function<void()>& event) {
        lock.unlock();
        event();
        lock.lock();
    };
    try {
        send([&] { events.OnInitDialog(view); });
        // A dialog ended during its initialisation is never shown.
        if (!view->Ended(lock)) view->Show(lock);
        terminal_.SetDialogRunning(lock, true);

        bool closedByEndOfInput = false;
        while (!view->Ended(lock)) {
            if (const auto command = terminal_.TakeCommand(lock)) {
                if (const std::function<void()> event =
                        Press(*command, *view, events, terminal_, lock))
                    send(event);
                // The program refuses to close while its upgrade runs.
                if (*command == ConsoleCommand::Interrupt && !view->Ended(lock))
                    terminal_.Print(lock, "input", kInterruptRefused);
                continue;
            }
            const auto endOfInputMayClose = [&] {
                return interactive && !closedByEndOfInput && !view->Ended(lock) &&
                       terminal_.InputDrained(lock) && view->IsEnabled(lock, ViewButton::Close);
            };
            if (!endOfInputMayClose()) {
                terminal_.Wait(lock);
                continue;
            }
            // Asked without the terminal's lock, as every event: the program
            // may hold a lock of its own while it changes the view.
            bool workRunning = false;
            send([&] { workRunning = events.WorkRunning(); });
            if (!endOfInputMayClose()) continue;  // changed meanwhile
            if (workRunning) {
                terminal_.WaitFor(lock, kWorkPollInterval);
            } else {
                closedByEndOfInput = true;  // once: the program may refuse to close
                send([&] { events.OnCancel(); });
            }
        }
    } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        terminal_.SetDialogRunning(lock, false);
        view->Destroy(lock);
        throw;
    }
    terminal_.SetDialogRunning(lock, false);
    const int endCode = view->EndCode(lock);
    view->Destroy(lock);
    return endCode;
}

}  // namespace tavrin
