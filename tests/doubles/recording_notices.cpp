/*
 * Notices and questions share one list in the order they take the lock, so a test can check their
 * sequence; only a question reads the preset answer.
 */
#include "doubles/recording_notices.h"

namespace tavrin {

void RecordingNotices::ShowNotice(NoticeKind kind, const std::string& text,
                                  const std::string* caption) {
    std::lock_guard<std::mutex> lock(mutex_);
    ShownBox box;
    box.text = text;
    if (caption != nullptr) box.caption = *caption;
    box.kind = kind;
    boxes_.push_back(box);
}

bool RecordingNotices::AskYesNo(const std::string& text, const std::string& caption) {
    std::lock_guard<std::mutex> lock(mutex_);
    ShownBox box;
    box.text = text;
    box.caption = caption;
    // `kind` keeps its default of Information here, so check this flag first.
    box.question = true;
    boxes_.push_back(box);
    return answerYes_;
}

void RecordingNotices::SetAnswer(bool yes) {
    // Affects later questions only; the recorded boxes do not hold the answer given.
    std::lock_guard<std::mutex> lock(mutex_);
    answerYes_ = yes;
}

std::vector<ShownBox> RecordingNotices::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

}  // namespace tavrin
