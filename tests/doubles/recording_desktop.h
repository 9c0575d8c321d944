// A Desktop that records every message box and answers each with a preset
// button at once. Safe to use from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace tavrin {

struct ShownBox {
    std::string text;
    std::optional<std::string> caption;  // empty when the platform default was asked for
    unsigned style = 0;
};

class RecordingDesktop : public Desktop {
  public:
    explicit RecordingDesktop(int answer = kIdOk);

    int MessageBox(const std::string& text, const std::string* caption, unsigned style) override;
    int SystemMetric(int index) override;

    void SetAnswer(int answer);
    void SetMetric(int index, int value);  // 1024 x 768 unless set

    std::vector<ShownBox> Boxes() const;

  private:
    mutable std::mutex mutex_;
    int answer_;
    std::map<int, int> metrics_;
    std::vector<ShownBox> boxes_;
};

}  // namespace tavrin
