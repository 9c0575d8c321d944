// What a device command that sends requests returns: its result as the
// command states it, and, when the platform refused a request, that
// refusal. The device shows nothing itself; the caller shows the refusal
// (unless silent) as soon as the command returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/kernel_io.h"

namespace tavrin {

struct CommandResult {
    int value = -1;
    // The platform refused a request (a short reply is only logged).
    bool refused = false;
    // The platform's code for the refusal, and the platform that can put it
    // in words. The text is asked for only when the refusal is shown, so a
    // silent run asks the platform for nothing it will not show.
    std::uint32_t error = 0;
    KernelIo* errorTexts = nullptr;

    // A command's value when no request was refused.
    static CommandResult Of(int value) {
        CommandResult result;
        result.value = value;
        return result;
    }

    // A command that failed because `io` refused a request with `error`.
    static CommandResult Refused(KernelIo& io, std::uint32_t error) {
        CommandResult result;
        result.refused = true;
        result.error = error;
        result.errorTexts = &io;
        return result;
    }

    // The platform's text for the refusal, asked of it now (empty when it
    // has none, or nothing was refused).
    std::string ErrorText() const;
};

// The caption of a refused request's notice.
inline constexpr const char kRequestErrorCaption[] = "Error";

// Where a refused request is shown: as an information notice with `text`
// and `caption`.
using RequestErrorNotice = std::function<void(const std::string& text, const std::string& caption)>;

// The one way to show a command's refused request: its text through `show`,
// unless `silent` or nothing was refused. Only then is the text asked for.
void ShowRequestError(const CommandResult& result, bool silent, const RequestErrorNotice& show);

}  // namespace tavrin
