// How each ending of an attempt ends the run, and what it shows: the exit
// code of a silent run, and the box, texts and buttons of an interactive one,
// side by side so the two modes cannot drift apart.
#pragma once

#include <cstdint>
#include <optional>

#include "upgrade/outcome.h"

namespace tavrin {

enum class OutcomeBox {
    None,
    Text,      // OK, exclamation, the application's name as caption
    Plain,     // OK, exclamation, the platform's default caption
    Question,  // Yes and No, exclamation, the question caption
};

enum class ButtonChange { Keep, Enable, Disable };

struct OutcomeRule {
    Outcome outcome;
    // The code a silent run ends with, unless the re-detection decides it.
    std::int32_t resultCode;
    // Interactive, in this order: the box, the version line ending in the
    // unknown-version text, the status text, the Close and Upgrade buttons.
    OutcomeBox box;
    unsigned boxText;
    bool unknownVersion;
    unsigned statusText;  // 0: the status text stays
    ButtonChange close;
    ButtonChange upgrade;
    // The device was upgraded: the re-detection follows, in either mode.
    bool redetect;
};

// The rule of `outcome`; every Outcome has one.
const OutcomeRule& RuleOf(Outcome outcome);

// Where the re-detection after an upgrade runs.
enum class RedetectionRuns {
    Never,
    // Interactive: on the upgrade worker, while the dialog shows it; Close
    // is enabled after it. What it found is shown; its code is not kept.
    OnWorker,
    // Silent: on the dialog's own thread once the dialog and the worker have
    // ended (CFlashDlg::DoModal); its code is the run's result code.
    AfterDialog,
};

// How the run ends after an outcome, read from its rule: the one answer to
// whether the dialog ends and with which code, what start-up is handed, and
// whether and where the re-detection runs.
struct RunEnding {
    // Silent: the dialog ends with kEndSilentOutcome, or kEndUpgradeComplete
    // when the re-detection follows (app/main_dialog.h). Interactive: empty;
    // the dialog stays open until the user closes it (kEndClosed).
    std::optional<int> endCode;
    // Recorded for start-up when the dialog ends; after kEndUpgradeComplete
    // the re-detection's code replaces it. Interactive: 0, what every
    // interactive run ends with; nothing is recorded, start-up reads no code
    // after kEndClosed.
    std::int32_t resultCode;
    RedetectionRuns redetection;
};

RunEnding EndingOf(Outcome outcome, bool silent);

}  // namespace tavrin
