#include "device/command_result.h"

namespace tavrin {

void ShowRequestError(const CommandResult& result, bool silent, const RequestErrorNotice& show) {
    if (silent || !result.refused) return;
    show(result.errorText, kRequestErrorCaption);
}

}  // namespace tavrin
