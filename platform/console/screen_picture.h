// What the console's windows look like right now, kept by the terminal under
// its lock: the main dialog, the open message boxes, the progress strip and
// the last note. The line protocol prints changes as they happen; a panel
// screen draws this picture whole whenever it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/dialog_templates.h"

namespace tavrin {

struct ControlPicture {
    int id;
    ControlKind kind;
    std::string text;  // a button's label
    bool enabled;
    int percent;  // a progress bar's fill, 0 to 100
};

struct DialogPicture {
    std::string caption;
    std::vector<ControlPicture> controls;  // in the template's order, top to bottom
    bool hasAbout = false;                 // the system menu has the About item
};

// A message box or the About box, open and waiting for its answer.
struct BoxPicture {
    std::uint64_t ticket = 0;
    std::string caption;
    std::vector<std::string> lines;
    std::vector<int> buttons;  // kIdOk, kIdCancel, kIdYes, kIdNo, left to right
    int defaultButton = 0;
};

struct ScreenPicture {
    std::optional<DialogPicture> dialog;  // the main dialog while shown
    std::vector<BoxPicture> boxes;        // oldest first: the one that takes the keys
    std::optional<int> strip;             // the progress strip's fill while drawn
    std::string note;                     // a remark about the last key or request
};

// A screen that draws the picture. Repaint is called with the terminal's
// lock held, from any thread, after every change; it must not block.
class ConsoleScreen {
  public:
    virtual ~ConsoleScreen() = default;
    virtual void Repaint() = 0;
};

}  // namespace tavrin
