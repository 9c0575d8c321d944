#include "platform/console/dialog_templates.h"

#include "res/resource_ids.h"
#include "res/texts.h"

namespace tavrin {

namespace {

// Listed top to bottom as they appear: version field, status text, progress
// bar, then the two buttons.
const DialogTemplate kMainDialog{
    IDD_FLASH_DIALOG,
    TAVRIN_TEXT_MAIN_CAPTION,
    {
        {IDC_FIRMWARE_VERSION, ControlKind::Text, "version", "", true},
        {IDC_STATUS_TEXT, ControlKind::Text, "status", TAVRIN_TEXT_MAIN_INTRODUCTION, true},
        {IDC_PROGRESS, ControlKind::Progress, "progress", TAVRIN_TEXT_PROGRESS_BAR, true},
        {IDC_UPGRADE, ControlKind::Button, "button", TAVRIN_TEXT_UPGRADE_BUTTON, false},
        {IDC_CLOSE, ControlKind::Button, "button", TAVRIN_TEXT_CLOSE_BUTTON, true},
    },
};

const AboutBoxTexts kAboutBox{
    TAVRIN_TEXT_ABOUT_CAPTION,
    {TAVRIN_TEXT_ABOUT_VERSION, TAVRIN_COPYRIGHT},
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    return id == IDD_FLASH_DIALOG ? &kMainDialog : nullptr;
}

const AboutBoxTexts& AboutBox() {
    return kAboutBox;
}

}  // namespace tavrin
