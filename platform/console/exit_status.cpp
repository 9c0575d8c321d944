/*
 * Maps result codes to process statuses by table lookup.
 */
#include "platform/console/exit_status.h"

#include "platform/result_codes.h"

namespace tavrin {

int ExitStatusFromCode(std::int32_t code) {
    const ResultCodeRow* row = FindResultCode(code);
    // Null means no row has this code.
    return row != nullptr ? row->linuxStatus : 255;
}

}  // namespace tavrin
