// What each ending of an attempt shows: the exit code of a silent
// run, and the box, texts and buttons of an interactive one, side by side so
// the two modes cannot drift apart.
#pragma once

#include <cstdint>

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
    // Silent: the dialog ends with `endCode`, after `resultCode` is recorded
    // as the exit code (kEndSilentOutcome) or the re-detection decides it.
    std::int32_t resultCode;
    int endCode;
    // Interactive: the result is recorded too, though nothing shows it.
    bool resultKeptOnScreen;
    // Interactive, in this order: the box, the version line ending in the
    // unknown-version text, the status text, the Close and Upgrade buttons,
    // then the re-detection with Close enabled after it.
    OutcomeBox box;
    unsigned boxText;
    bool unknownVersion;
    unsigned statusText;  // 0: the status text stays
    ButtonChange close;
    ButtonChange upgrade;
    bool redetect;
};

// The rule of `outcome`; every Outcome has one.
const OutcomeRule& RuleOf(Outcome outcome);

}  // namespace tavrin
