// What a device command that sends requests returns: its result as the
// command states it, and the platform's text when the platform refused a
// request. The device shows nothing itself; the caller shows that text
// (unless silent) as soon as the command returns.
#pragma once

#include <functional>
#include <string>

namespace tavrin {

struct CommandResult {
    int value = -1;
    // The platform refused a request (a short reply is only logged).
    bool refused = false;
    // The platform's text for the refusal (empty when it has none). Asked
    // for only when the device is not silent: a silent run asks the platform
    // for nothing it will not show.
    std::string errorText;

    // A command's value when no request was refused.
    static CommandResult Of(int value) {
        CommandResult result;
        result.value = value;
        return result;
    }
};

// The caption of a refused request's notice.
inline constexpr const char kRequestErrorCaption[] = "Error";

// Where a refused request is shown: as an information notice with `text`
// and `caption`.
using RequestErrorNotice = std::function<void(const std::string& text, const std::string& caption)>;

// The one way to show a command's refused request: through `show`, unless
// `silent` or nothing was refused.
void ShowRequestError(const CommandResult& result, bool silent, const RequestErrorNotice& show);

}  // namespace tavrin
