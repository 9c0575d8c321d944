// Shared set-up of the device tests: a device object on scripted kernel I/O,
// a scripted device database, a record of the refused requests its callers
// would show, a virtual clock and a diagnostic log kept in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/command_result.h"
#include "device/duvant_device.h"
#include "device/wire_format.h"
#include "doubles/memory_log_files.h"
#include "emulator/emulated_process_list.h"
#include "emulator/virtual_clock.h"
#include "log/diagnostic_log.h"
#include "support/scripted_io.h"

namespace tavrin {

constexpr OsHandle kLegacyHandle = 0x10;
constexpr OsHandle kFilterHandle = 0x20;
constexpr OsHandle kOtherFilterHandle = 0x30;
constexpr const char kFilterPath[] = "\\\\?\\usb#vid_0d8c&pid_7a01&mi_00#6&1&0#render";
constexpr const char kOtherFilterPath[] = "\\\\?\\hdaudio#func_01&ven_10ec#render";

// The GET of the device-information property, as it goes on the wire.
inline Bytes DeviceInfoRequestBytes() {
    return FromHex(
        "11 05 bd c4 a0 c3 7c 40 a0 8b eb 2c fb 84 3e 9f"  // KVPROPSETID_DeviceInfo
        "00 00 00 00"                                      // Id 0
        "01 00 00 00");                                    // KSPROPERTY_TYPE_GET
}

// A 38-byte AVStream information reply.
inline Bytes AvInfoReply(std::uint32_t status, std::uint16_t product, std::uint32_t version) {
    Bytes reply(wire::kAvInfoReplySize, 0);
    wire::PutU32(&reply[0], status);
    wire::PutU16(&reply[4], product);
    wire::PutU32(&reply[14], version);
    return reply;
}

// Little-endian words, e.g. the start reply {status[0], status[1]}.
inline Bytes Words(const std::vector<std::uint32_t>& words) {
    Bytes bytes(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) wire::PutU32(&bytes[i * 4], words[i]);
    return bytes;
}

// A refused request as a caller shows it.
struct ShownNotice {
    std::string text;
    std::string caption;
};

class DeviceTest : public ::testing::Test {
  protected:
    static constexpr const char* kLogName = "device-test.log";

    DeviceTest() { log.StartLog(kLogName); }
    ~DeviceTest() override {
        // The object closes what it still holds when it goes.
        if (device.Handle() != kInvalidHandle) io.ExpectClose(device.Handle());
        log.StopLog();
    }

    // Scripts the legacy device's presence and opens the object on it; its
    // refused requests are then shown as a run with `silentRun` shows them.
    void OpenLegacy(bool silentRun = false) {
        silent = silentRun;
        io.ExpectOpen(wire::kLegacyDeviceName, kLegacyHandle);
        ASSERT_EQ(device.Open(), 0);
        ASSERT_EQ(device.GetTransport(), Transport::Legacy);
        ResetRecords();
    }

    // Scripts one accepting filter and no legacy device; opens the object.
    void OpenAvStream(bool silentRun = false) {
        silent = silentRun;
        io.ExpectOpen(wire::kLegacyDeviceName, kInvalidHandle);
        db.interfaces = {{InterfaceStep::Ok, kFilterPath}};
        ExpectFilter(kFilterPath, kFilterHandle, AvInfoReply(0, 0x7A01, 0x01031B59));
        ASSERT_EQ(device.Open(), 1);
        ASSERT_EQ(device.GetTransport(), Transport::AVStream);
        ResetRecords();
    }

    // The discovery's open and filter query of one filter.
    void ExpectFilter(const char* path, OsHandle handle, const Bytes& reply) {
        io.ExpectOpen(path, handle);
        if (handle != kInvalidHandle) ExpectFilterQuery(handle, reply);
    }

    ScriptedCall& ExpectFilterQuery(OsHandle handle, const Bytes& reply) {
        return io
            .ExpectControl(handle, wire::kIoctlKsProperty, DeviceInfoRequestBytes(),
                           wire::kAvInfoReplySize)
            .Answer(reply);
    }

    // Forgets the log lines and the requests seen so far.
    void ResetRecords() {
        log.StopLog();
        files.DeleteLog(kLogName);  // a log is always a file made new
        log.StartLog(kLogName);
        io.ClearRecords();
    }

    // The messages logged so far, in order, each as it was passed to
    // LogMessage (with its own "\n"). Stops and restarts the log to read it.
    std::vector<std::string> LogMessages() {
        log.StopLog();
        const std::string contents = files.Contents(kLogName);
        files.DeleteLog(kLogName);
        log.StartLog(kLogName);
        // Each line: a 26-character stamp, the message with LF stored as
        // CR LF, then the line's own CR LF stored as CR CR LF.
        std::vector<std::string> messages;
        const std::string lineEnd = "\r\r\n";
        std::size_t pos = 0;
        while (pos < contents.size()) {
            std::size_t end = contents.find(lineEnd, pos);
            if (end == std::string::npos) end = contents.size();
            std::string message = contents.substr(pos + kStampSize, end - pos - kStampSize);
            std::string plain;
            for (std::size_t i = 0; i < message.size(); ++i) {
                if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
                    continue;
                }
                plain.push_back(message[i]);
            }
            messages.push_back(plain);
            pos = end + lineEnd.size();
        }
        return messages;
    }

    static constexpr std::size_t kStampSize = 26;

    // A command's value, its refused request shown the way every caller
    // shows one (ShowRequestError with the run's silent mode).
    int Shown(const CommandResult& result) {
        ShowRequestError(result, silent,
                         [this](const std::string& text, const std::string& caption) {
                             notices.push_back({text, caption});
                         });
        return result.value;
    }

    ScriptedKernelIo io;
    ScriptedDeviceDatabase db;
    bool silent = false;  // the run's mode, which Shown honours
    std::vector<ShownNotice> notices;
    VirtualClock clock;
    EmulatedProcessList processes{false};
    MemoryLogFileSystem files;
    DiagnosticLog log{clock, files};
    CDuvantDevice device{{clock, io, db, processes}, log};
};

}  // namespace tavrin
