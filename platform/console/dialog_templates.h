// The dialogs the console shows, with their controls, texts and start
// states: the console's counterpart of the resource script's templates,
// built from the same texts.
#pragma once

#include <vector>

#include "platform/console/screen_picture.h"

namespace tavrin {

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* name;  // the tag the console prints the control's changes with
    const char* text;  // the template's text; a button's label
    bool enabled;
};

struct DialogTemplate {
    int id;
    const char* caption;
    std::vector<ControlTemplate> controls;  // in the order the console lists them
};

// The template `id`, or null when the program has no such dialog.
const DialogTemplate* FindDialogTemplate(int id);

// What the About box shows, line by line, under its caption.
struct AboutBoxTexts {
    const char* caption;
    std::vector<const char*> lines;
};
const AboutBoxTexts& AboutBox();

}  // namespace tavrin
