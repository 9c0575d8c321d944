/*
 * Gates the notice on `silent` and `refused` alone, so a refusal with null errorTexts still
 * reaches `show`, with empty text.
 */
#include "device/command_result.h"

namespace tavrin {

std::string CommandResult::ErrorText() const {
    if (!refused || errorTexts == nullptr) return std::string();
    return errorTexts->ErrorText(error);
}

void ShowRequestError(const CommandResult& result, bool silent, const RequestErrorNotice& show) {
    if (silent || !result.refused) return;
    show(result.ErrorText(), kRequestErrorCaption);
}

}  // namespace tavrin
