// What the console's windows look like right now, kept by the terminal under
// its lock: the main dialog, the open message boxes, the progress strip and
// the last note. The line protocol prints changes as they happen; a panel
// screen draws this picture whole whenever it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

enum class ControlKind {
    Button,    // push button: a label that can be enabled or disabled
    Text,      // static text or read-only edit field
    Progress,  // progress bar
};

// The buttons of a message box, and the kinds of box the console shows: OK
// alone, or Yes and No with Yes the default.
enum class BoxButton { Ok, Yes, No };
enum class BoxKind { Ok, YesNo };

struct ControlPicture {
    char key;  // the key that presses a button, upper case; 0 for none
    ControlKind kind;
    std::string text;  // a button's label
    bool enabled;
    int percent;  // a progress bar's fill, 0 to 100
};

struct DialogPicture {
    std::string caption;
    std::vector<ControlPicture> controls;  // top to bottom
    bool hasAbout = false;                 // the system menu has the About item
};

// A message box or the About box, open and waiting for its answer.
struct BoxPicture {
    std::uint64_t ticket = 0;
    std::string caption;
    std::vector<std::string> lines;
    std::vector<BoxButton> buttons;  // left to right
    BoxButton defaultButton = BoxButton::Ok;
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
