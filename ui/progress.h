// The progress sinks of the screen: the dialog's bar and the progress strip.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/view.h"
#include "ui/progress_strip.h"
#include "upgrade/progress_sink.h"

namespace tavrin {

// The dialog's own progress bar.
class DialogProgressBar : public ProgressSink {
  public:
    explicit DialogProgressBar(MainView& view) : view_(view) {}
    void Begin(std::uint32_t steps) override { view_.BeginProgress(steps); }
    void Step() override { view_.StepProgress(); }
    void End() override { view_.EndProgress(); }

  private:
    MainView& view_;
};

// The strip of progress mode: opened at Begin (hidden until the first step),
// taken down at End, or when the sink goes if End never came.
class StripProgress : public ProgressSink {
  public:
    explicit StripProgress(MainView& view) : view_(view) {}
    ~StripProgress() override;
    StripProgress(const StripProgress&) = delete;
    StripProgress& operator=(const StripProgress&) = delete;

    void Begin(std::uint32_t steps) override;
    void Step() override;
    void End() override;

  private:
    MainView& view_;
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
