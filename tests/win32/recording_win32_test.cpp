// Recording, replay and the scenario's files on Windows under a folder whose
// name the ANSI code page cannot hold (a profile folder in Japanese): the
// variables are read and the files opened through the wide-character API.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "core/ui_fixture.h"
#include "doubles/memory_log_files.h"
#include "emulator/emulator.h"
#include "platform/win32/win32_environment.h"
#include "platform/win32/windows_include.h"
#include "programs/recorded_run.h"
#include "record/recorder.h"
#include "record/replay.h"
#include "support/emulated_platform.h"
#include "support/program_resources.h"

namespace tavrin {
namespace {

// "録音テスト" (recording test), outside every single-byte code page.
const wchar_t kFolderName[] = L"tavrin-\u9332\u97f3\u30c6\u30b9\u30c8-";

// Drives the recorder, the replay and the emulator's state and trace files against real files in a
// folder whose name holds Japanese characters. SetUp makes a folder for the test, the tests hand
// paths to the program as UTF-8 text, and the results are read back through wide calls, so a path
// squeezed through the ANSI code page on the way would not lead to the same file. The recording
// tests pass the path through TAVRIN_RECORD, which belongs to the whole process, so TearDown
// clears it before it removes the files and then the folder.
class RecordingWin32Test : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
        // GetTempPathW ends its result with a backslash, so none is added here. The process id and
        // tick count keep test runs apart.
        folder_ = std::wstring(temp) + kFolderName + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(GetTickCount());
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    }

    void TearDown() override {
        SetEnvironmentVariableW(L"TAVRIN_RECORD", nullptr);
        // RemoveDirectoryW removes only an empty folder, so a file that a new test creates must be
        // added to this list. Deleting a name that a test never created simply fails and is
        // ignored.
        for (const wchar_t* name : {L"run.jsonl", L"trace.jsonl", L"tavrin.state"})
            DeleteFileW((folder_ + L"\\" + name).c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    std::wstring Wide(const wchar_t* name) const { return folder_ + L"\\" + name; }
    std::string Utf8(const wchar_t* name) const { return Utf8Text(Wide(name)); }

    // The file's bytes, read through the wide API; empty when it is missing.
    std::string Read(const wchar_t* name) const {
        const HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return std::string();
        std::string bytes;
        char buffer[4096];
        DWORD got = 0;
        // At the end of the file ReadFile succeeds with a count of 0, so the count ends the loop,
        // not the return value.
        while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
            bytes.append(buffer, got);
        CloseHandle(file);
        return bytes;
    }

    std::wstring folder_;
};

TEST_F(RecordingWin32Test, TheVariableIsReadInFullAsUtf8) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"TAVRIN_RECORD", Wide(L"run.jsonl").c_str()));
    const std::string read = EnvironmentText(L"TAVRIN_RECORD");
    EXPECT_EQ(read, Utf8(L"run.jsonl"));
    // A literal check beside the comparison with Utf8: the bytes E9 8C B2 are U+9332, so a mistake
    // shared by both conversions would still show.
    EXPECT_NE(read.find("\xe9\x8c\xb2\xe9\x9f\xb3"), std::string::npos) << "U+9332 U+97F3 in UTF-8";
    EXPECT_EQ(WideText(read), Wide(L"run.jsonl"));
    SetEnvironmentVariableW(L"TAVRIN_RECORD", nullptr);
    EXPECT_EQ(EnvironmentText(L"TAVRIN_RECORD"), "");
}

TEST_F(RecordingWin32Test, ARunRecordsIntoTheFolderAndReplaysFromIt) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"TAVRIN_RECORD", Wide(L"run.jsonl").c_str()));
    const std::string recordPath = EnvironmentText(L"TAVRIN_RECORD");
    ASSERT_EQ(RecordingRefusal(recordPath, ""), "");

    EmulatedPlatform world("transport=legacy");
    ASSERT_NE(world.emulator, nullptr) << world.error;
    const Platform direct = world.Base();
    DiagnosticLog& log = world.log;
    {
        // The recorder lives only in this block, so it is gone before Read opens the file. Read
        // shares the file for reading only, and its open would be refused while a handle with
        // write access remained.
        std::unique_ptr<Recorder> recorder;
        const Platform platform = RecordingIfAsked(direct, recordPath.c_str(), log, &recorder);
        const OsHandle handle = platform.io.Open("\\\\.\\oxusb");
        ASSERT_NE(handle, kInvalidHandle);
        platform.io.Close(handle);
    }
    const std::string recorded = Read(L"run.jsonl");
    // rfind with position 0 tests only the start of the text. JSON doubles each backslash, and the
    // C++ literal doubles it again.
    EXPECT_EQ(recorded.rfind("{\"op\":\"open\",\"path\":\"\\\\\\\\.\\\\oxusb\",\"ok\":true,", 0),
              0u)
        << recorded;

    VirtualClock replayClock;
    std::string error;
    auto replay = Emulator::FromText("replay=" + Utf8(L"run.jsonl"), replayClock, &error);
    ASSERT_NE(replay, nullptr) << error;
    // The replay gets the same open and close, in the same order, as the recorded run, before
    // Finish is asked for its verdict.
    const OsHandle handle = replay->io().Open("\\\\.\\oxusb");
    EXPECT_NE(handle, kInvalidHandle);
    replay->io().Close(handle);
    std::string message;
    EXPECT_TRUE(replay->replay()->Finish(&message)) << message;
}

TEST_F(RecordingWin32Test, TheScenariosStateAndTraceFilesLieInTheFolder) {
    VirtualClock clock;
    std::string error;
    {
        auto emulator = Emulator::FromText(
            "transport=legacy;state=" + Utf8(L"tavrin.state") + ";trace=" + Utf8(L"trace.jsonl"),
            clock, &error);
        // The assertion sits inside the block so that the emulator is destroyed before the two
        // files are read.
        ASSERT_NE(emulator, nullptr) << error;
        const OsHandle handle = emulator->io().Open("\\\\.\\oxusb");
        emulator->io().Close(handle);
    }
    EXPECT_EQ(Read(L"tavrin.state"), "01001B58\n");
    EXPECT_EQ(Read(L"trace.jsonl").rfind("{\"op\":\"open\",", 0), 0u) << Read(L"trace.jsonl");
}

TEST_F(RecordingWin32Test, APathThatCanNeverTakeARecordingIsRefused) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"TAVRIN_RECORD", folder_.c_str()));
    std::string refusal = RecordingRefusal(EnvironmentText(L"TAVRIN_RECORD"), "");
    EXPECT_NE(refusal.find("is not a regular file"), std::string::npos) << refusal;
    // The test creates no file of this name, so the refusal has to come from the path itself.
    ASSERT_TRUE(
        SetEnvironmentVariableW(L"TAVRIN_RECORD", Wide(L"Upgrade-20261217-113000.log").c_str()));
    refusal = RecordingRefusal(EnvironmentText(L"TAVRIN_RECORD"), "");
    EXPECT_NE(refusal.find("is named as the diagnostic log"), std::string::npos) << refusal;
}

}  // namespace
}  // namespace tavrin
