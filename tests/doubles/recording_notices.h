// A user interface that records every notice and question and answers each
// at once (questions with a preset answer); it runs no dialog. Safe to use
// from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/view.h"

namespace tavrin {

struct ShownBox {
    std::string text;
    std::optional<std::string> caption;  // empty when the platform default was asked for
    NoticeKind kind = NoticeKind::Information;
    bool question = false;  // AskYesNo; `kind` does not apply
};

class RecordingNotices : public UserInterface {
  public:
    explicit RecordingNotices(bool answerYes = true) : answerYes_(answerYes) {}

    void ShowNotice(NoticeKind kind, const std::string& text, const std::string* caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    int RunMainDialog(MainViewEvents&, DialogPresentation) override { return -1; }

    void SetAnswer(bool yes);
    std::vector<ShownBox> Boxes() const;

  private:
    mutable std::mutex mutex_;
    bool answerYes_;
    std::vector<ShownBox> boxes_;
};

}  // namespace tavrin
