// Kernel I/O seam: handles to the device's drivers and requests on them.
//
// This text is the one contract for every implementation: the Win32 back
// end, the emulator and the scripted fakes of the tests. Where a rule says
// what "the core" does, the back end may rely on it; where it says what an
// implementation does, the core relies on it.
//
// Threads: any thread may call any entry. The core uses one device object
// from one thread at a time (the dialog's thread before and after a run, the
// upgrade worker during it), so calls on one handle never overlap; calls from
// the driver status probe and from tests may come from other threads, and an
// implementation with shared state guards it itself.
//
// Implementations: platform/win32/win32_kernel_io, the emulator's
// (emulator/emulated_kernel_io), the replay's and the recorder's (record/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace tavrin {

struct IoResult {
    bool ok = false;                  // the request succeeded
    std::uint32_t bytesReturned = 0;  // reply bytes written; at most the reply size, 0 on failure
    std::uint32_t error = 0;          // a Win32 error code after a failure, 0 on success
};

class KernelIo {
public:
    virtual ~KernelIo() = default;

    // Opens a driver by its device path for reading and writing.
    // Returns a handle the caller owns and passes to Close exactly once, or
    // kInvalidHandle when the path cannot be opened (no driver, driver not
    // loaded, no such filter). Never blocks beyond the open itself. There is
    // no sharing rule: a second open of a path already open succeeds, which
    // the device count's trial open relies on.
    // (Win32: CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL,
    // OPEN_EXISTING, 0, NULL).)
    virtual OsHandle Open(const std::string& path) = 0;

    // Releases a handle from Open. The core never closes kInvalidHandle or a
    // handle twice; an implementation ignores either. (Win32: CloseHandle.)
    virtual void Close(OsHandle handle) = 0;

    // One synchronous request `code` on `handle`: blocks the calling thread
    // until the driver has answered, as long as the device takes (one round
    // trip; the core sets no time limit of its own).
    //
    // Areas. `input` holds `inputSize` bytes to send, `output` has room for
    // `outputSize` reply bytes; either may be null with size 0. The core never
    // passes a null area with a nonzero size; an implementation may fail such
    // a request (the emulator does, with error 87, ERROR_INVALID_PARAMETER).
    // The two may be one buffer: the input is read whole before any reply
    // byte is written (the legacy information record is both).
    //
    // Reply. On success the first `bytesReturned` bytes of `output` hold the
    // reply. A back end never clears the area, so the bytes after the reply
    // usually keep what the caller put there; but a driver that writes into
    // the caller's buffer directly (the kernel-streaming property request
    // does) may have touched them, so they are not part of the answer. The
    // core reads nothing beyond `bytesReturned` as the device's answer: a
    // reply shorter than the fields it reads counts as failed, so a preset or
    // the shared input record is never taken for one. After a failure the
    // area may have been written in part; the core takes nothing from it as
    // an answer (it may log it).
    //
    // Failure. `ok` false with `error` set: ERROR_INVALID_HANDLE (6) on
    // kInvalidHandle or a closed handle; whatever the driver reports
    // otherwise. A handle opened before the driver went away (the device
    // restarting after an upgrade) keeps failing after the driver is back;
    // the core opens a new one.
    // (Win32: DeviceIoControl without OVERLAPPED.)
    virtual IoResult Control(OsHandle handle, std::uint32_t code, const void* input,
                             std::uint32_t inputSize, void* output,
                             std::uint32_t outputSize) = 0;

    // The platform's text for an error code, as the user is shown it (ending
    // in CR LF as the system writes it); empty when there is none. Does not
    // block. The caller owns the returned string.
    // (Win32: FormatMessageA(FROM_SYSTEM | IGNORE_INSERTS, ..., LANG_USER_DEFAULT).)
    virtual std::string ErrorText(std::uint32_t error) = 0;
};

}  // namespace tavrin
