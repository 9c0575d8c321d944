// The view's contract (support/view_contract.h) kept by the tests' FakeUi,
// which stands in for a user interface in every test of the dialog: a fake
// that broke the contract would let those tests pass on what no real
// interface does.
#include <sstream>
#include <string>

#include "support/fake_ui.h"
#include "support/view_contract.h"

namespace tavrin {
namespace {

using namespace view_contract;

class FakeUiBackEnd {
  public:
    static bool Available(std::string*) { return true; }

    UserInterface& Ui() { return ui_; }

    void PressUpgrade(MainView&) { ui_.AfterInit(FakeUi::PressUpgrade()); }

    // The fake's loop looks for its end every millisecond; there is no wait
    // to tell apart from the rest of it.
    void AwaitLoop(MainView&) {}

    std::string Shown() {
        std::ostringstream shown;
        shown << (ui_.ViewAlive() ? "alive" : "gone");
        for (const ViewCall& call : ui_.ControlChanges())
            shown << " | " << static_cast<int>(call.kind) << " " << call.text << " "
                  << call.enabled << " " << call.total;
        for (const std::string& offer : ui_.AboutOffers()) shown << " | about " << offer;
        const ProgressState bar = ui_.Progress();
        shown << " | bar " << bar.total << " " << bar.begins << " " << bar.steps << " " << bar.ends;
        const StripRecord strip = ui_.Strip();
        shown << " | strip " << strip.opened << " " << strip.open << " " << strip.visible << " "
              << strip.steps << " | boxes " << ui_.Boxes().size() << " " << ui_.AboutBoxes();
        return shown.str();
    }

    bool AnythingShown() { return ui_.ViewAlive() || StripShown(); }
    bool StripShown() {
        const StripRecord strip = ui_.Strip();
        return strip.open || strip.visible;
    }
    int AboutBoxes() { return ui_.AboutBoxes(); }

  private:
    FakeUi ui_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(FakeUi, ViewContract, FakeUiBackEnd);

}  // namespace
}  // namespace tavrin
