/*
 * Carries Begin, Step and End to the screen: StripProgress holds a strip from Begin to End, and
 * ProgressFanOut repeats each report to the sinks it owns, or does nothing when it has none.
 */
#include "ui/progress.h"

#include <utility>

namespace tavrin {

StripProgress::~StripProgress() {
    End();
}

void StripProgress::Begin(std::uint32_t steps) {
    End();  // one strip at a time
    strip_ = std::make_unique<CProg>(view_, steps);
    strip_->OpenStrip();
}

void StripProgress::Step() {
    if (strip_) strip_->StepStrip();
}

void StripProgress::End() {
    // Makes a second End harmless, as when the destructor follows a normal End.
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
