/*
 * Looks an error code up in a small fixed table, entry by entry, and returns the matching text as
 * a new string.
 */
#include "emulator/emulated_errors.h"

namespace tavrin {

std::string EmulatedErrorText(std::uint32_t error) {
    struct Entry {
        std::uint32_t code;
        const char* text;
    };
    // A code added here needs the trailing CR LF too, since the header promises it.
    static const Entry kTexts[] = {
        {kErrorSuccess, "The operation completed successfully.\r\n"},
        {kErrorInvalidFunction, "Incorrect function.\r\n"},
        {kErrorFileNotFound, "The system cannot find the file specified.\r\n"},
        {kErrorInvalidHandle, "The handle is invalid.\r\n"},
        {kErrorNotEnoughMemory,
         "Not enough memory resources are available to process this "
         "command.\r\n"},
        {kErrorGenFailure, "A device attached to the system is not functioning.\r\n"},
        {kErrorInvalidParameter, "The parameter is incorrect.\r\n"},
        {kErrorInsufficientBuffer, "The data area passed to a system call is too small.\r\n"},
        {kErrorDeviceNotConnected, "The device is not connected.\r\n"},
    };
    for (const Entry& entry : kTexts)
        if (entry.code == error) return entry.text;
    // No generic message is made up for an unknown code, so a caller that prints the result has to
    // show the number itself.
    return std::string();
}

}  // namespace tavrin
