// The view's contract (support/view_contract.h) kept by the terminal's user
// interface, on a pipe: the lines it prints are what the user sees.
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "platform/console/console_terminal.h"
#include "platform/console/console_user_interface.h"
#include "res/texts.h"
#include "support/occurrences.h"
#include "support/view_contract.h"

namespace tavrin {
namespace {

using namespace view_contract;

class ConsoleBackEnd {
  public:
    static bool Available(std::string*) { return true; }

    UserInterface& Ui() { return ui_; }

    // Typed, then the end of input: a box that should not come is then
    // answered at once rather than waited for.
    void PressUpgrade(MainView& view) {
        view.EnableButton(ViewButton::Upgrade, true);
        terminal_.AddInputLine("upgrade");
        terminal_.EndInput();
    }

    // The loop asks for input once it runs.
    void AwaitLoop(MainView&) {
        const auto giveUp = std::chrono::steady_clock::now() + kDeadline;
        while (Shown().find("[input] type") == std::string::npos &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::string Shown() {
        ConsoleTerminal::Lock lock = terminal_.Acquire();
        return out_.str();
    }

    bool AnythingShown() {
        const ScreenPicture picture = terminal_.Snapshot();
        return picture.dialog.has_value() || !picture.boxes.empty() || picture.strip.has_value();
    }
    bool StripShown() { return terminal_.Snapshot().strip.has_value(); }
    int AboutBoxes() {
        return static_cast<int>(
            Occurrences(Shown(), std::string("[about] ") + TAVRIN_TEXT_ABOUT_CAPTION + "\n"));
    }

  private:
    std::ostringstream out_;
    ConsoleTerminal terminal_{out_, false};
    ConsoleUserInterface ui_{terminal_};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Console, ViewContract, ConsoleBackEnd);

}  // namespace
}  // namespace tavrin
