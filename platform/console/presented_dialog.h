// The main dialog as the console runs it: the core's dialog, passed through
// unchanged, except that the modes start-up hands it also decide how the
// terminal presents it. Silent and progress modes keep the dialog out of the
// terminal and leave it open at the end of input (the run ends by itself).
#pragma once

#include <memory>

#include "app/main_dialog.h"
#include "platform/console/console_dialog_host.h"

namespace tavrin {

class PresentedDialog : public MainDialog {
  public:
    PresentedDialog(std::unique_ptr<MainDialog> dialog, ConsoleDialogHost& host)
        : dialog_(std::move(dialog)), host_(host) {}

    void SetOptions(bool silent, bool check, bool progress, const char* text,
                    std::uint32_t hex) override {
        host_.SetPresentation(!silent, !silent);
        dialog_->SetOptions(silent, check, progress, text, hex);
    }
    int DoModal() override { return dialog_->DoModal(); }
    std::int32_t GetResultCode() const override { return dialog_->GetResultCode(); }

  private:
    std::unique_ptr<MainDialog> dialog_;
    ConsoleDialogHost& host_;
};

}  // namespace tavrin
