/*
 * Stores each requested message box and returns the current answer under one lock, so code that
 * would wait for a user runs straight on and a test reads the boxes afterwards.
 */
#include "doubles/recording_desktop.h"

namespace tavrin {

RecordingDesktop::RecordingDesktop(int answer)
    : answer_(answer), metrics_{{kSmCxScreen, 1024}, {kSmCyScreen, 768}} {}

int RecordingDesktop::MessageBox(const std::string& text, const std::string* caption,
                                 unsigned style) {
    std::lock_guard<std::mutex> lock(mutex_);
    ShownBox box;
    box.text = text;
    // A null caption leaves the optional unset, which keeps it distinct from an empty caption.
    if (caption != nullptr) box.caption = *caption;
    box.style = style;
    boxes_.push_back(box);
    return answer_;
}

int RecordingDesktop::SystemMetric(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = metrics_.find(index);
    // An index missing from the map reads as 0, and the lookup adds no entry.
    return found == metrics_.end() ? 0 : found->second;
}

void RecordingDesktop::SetAnswer(int answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = answer;
}

void RecordingDesktop::SetMetric(int index, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    metrics_[index] = value;
}

std::vector<ShownBox> RecordingDesktop::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is made before the lock is released, so later boxes do not change it.
    return boxes_;
}

}  // namespace tavrin
