#include "emulator/emulated_process_list.h"

#include "upgrade/process_check.h"

namespace tavrin {

EmulatedProcessList::EmulatedProcessList(bool lumivoxRunning)
    : names_{"[System Process]", "System",       "Registry",          "smss.exe",
             "csrss.exe",        "wininit.exe",  "services.exe",      "lsass.exe",
             "svchost.exe",      "explorer.exe", "LumivoxHelper.exe", "audiodg.exe"} {
    // the helper above is a near miss on purpose: only the player blocks an upgrade
    if (lumivoxRunning) names_.insert(names_.begin() + 10, kMediaPlayerImage);
    names_.push_back("TavrinUpgrade.exe");
}

}  // namespace tavrin
