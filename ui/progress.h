// The progress sinks of the screen: the dialog's bar and the progress strip.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dialogs.h"
#include "ui/progress_strip.h"
#include "upgrade/progress_sink.h"

namespace tavrin {

// Readies a progress control for `steps` steps: position 0, the range, a
// step of 1. The 32-bit range, so that more than 65,535 chunks fill the
// control once instead of wrapping round. `send(message, wParam, lParam)`
// delivers one message to the control.
template <typename Send>
void ResetProgressControl(Send&& send, std::uint32_t steps) {
    send(kPbmSetPos, 0, 0);
    send(kPbmSetRange32, 0, static_cast<std::intptr_t>(steps));
    send(kPbmSetStep, 1, 0);
}

// The dialog's own progress bar (control `controlId`). The worker runs no
// message loop, so every step repaints the dialog explicitly.
class DialogProgressBar : public ProgressSink {
  public:
    DialogProgressBar(DialogWindow& window, int controlId);
    void Begin(std::uint32_t steps) override;
    void Step() override;
    void End() override {}  // the bar stays where it got to

  private:
    DialogWindow& window_;
    const int controlId_;
};

// The strip of progress mode: created at Begin (hidden until the first step),
// taken down at End, or when the sink goes if End never came.
class StripProgress : public ProgressSink {
  public:
    StripProgress(DialogHost& dialogs, Desktop& desktop, DialogWindow& parent);
    ~StripProgress() override;
    StripProgress(const StripProgress&) = delete;
    StripProgress& operator=(const StripProgress&) = delete;

    void Begin(std::uint32_t steps) override;
    void Step() override;
    void End() override;

  private:
    DialogHost& dialogs_;
    Desktop& desktop_;
    DialogWindow& parent_;
    std::unique_ptr<CProg> strip_;
};

// Hands every report to each of its sinks, in the order they were added.
class ProgressFanOut : public ProgressSink {
  public:
    void Add(std::unique_ptr<ProgressSink> sink);
    void Begin(std::uint32_t steps) override;
    void Step() override;
    void End() override;

  private:
    std::vector<std::unique_ptr<ProgressSink>> sinks_;
};

}  // namespace tavrin
