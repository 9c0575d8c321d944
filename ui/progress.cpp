#include "ui/progress.h"

#include <utility>

namespace tavrin {

DialogProgressBar::DialogProgressBar(DialogWindow& window, int controlId)
    : window_(window), controlId_(controlId) {}

void DialogProgressBar::Begin(std::uint32_t steps) {
    ResetProgressControl(
        [this](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
            window_.SendControlMessage(controlId_, message, wParam, lParam);
        },
        steps);
}

void DialogProgressBar::Step() {
    window_.SendControlMessage(controlId_, kPbmStepIt, 0, 0);
    window_.UpdateAndShow();
}

StripProgress::StripProgress(DialogHost& dialogs, Desktop& desktop, DialogWindow& parent)
    : dialogs_(dialogs), desktop_(desktop), parent_(parent) {}

StripProgress::~StripProgress() {
    End();
}

void StripProgress::Begin(std::uint32_t steps) {
    End();  // one strip at a time
    strip_ = std::make_unique<CProg>(dialogs_, desktop_, parent_, steps);
    strip_->OpenStrip();
}

void StripProgress::Step() {
    if (strip_) strip_->StepStrip();
}

void StripProgress::End() {
    if (!strip_) return;
    strip_->CloseStrip();
    strip_.reset();
}

void ProgressFanOut::Add(std::unique_ptr<ProgressSink> sink) {
    sinks_.push_back(std::move(sink));
}

void ProgressFanOut::Begin(std::uint32_t steps) {
    for (const auto& sink : sinks_) sink->Begin(steps);
}

void ProgressFanOut::Step() {
    for (const auto& sink : sinks_) sink->Step();
}

void ProgressFanOut::End() {
    for (const auto& sink : sinks_) sink->End();
}

}  // namespace tavrin
