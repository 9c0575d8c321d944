// Windows process pieces: the named single-instance mutex and the Toolhelp
// process list.

#include <gtest/gtest.h>
#include "platform/win32/windows_include.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/win32/win32_process_host.h"
#include "platform/win32/win32_process_list.h"

namespace tavrin {
namespace {

// The process ID and tick count keep a name from matching a mutex held by another run: base
// "tavrin-test", process 412, tick 90500 gives "tavrin-test-412-90500".
std::string Unique(const std::string& base) {
    return base + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(GetTickCount());
}

TEST(Win32ProcessHostTest, SecondCreateOfTheSameNameReportsExisting) {
    for (const std::string& name : {Unique("Global\\{tavrin-test}"), Unique("tavrin-test")}) {
        SCOPED_TRACE(name);
        Win32ProcessHost host;
        // Starts as the opposite of the expected answer, so the check fails if the call leaves it
        // unwritten.
        bool alreadyExists = true;
        ASSERT_TRUE(host.CreateSingleInstanceMutex(name, &alreadyExists));
        EXPECT_FALSE(alreadyExists);

        // This second host is a temporary, gone at the end of the statement; the first must still
        // hold the mutex for the raw call below.
        ASSERT_TRUE(Win32ProcessHost().CreateSingleInstanceMutex(name, &alreadyExists));
        EXPECT_TRUE(alreadyExists);

        // An existing name still yields a valid handle, so only the last error tells, and it must
        // be read before another API call.
        HANDLE raw = CreateMutexA(nullptr, FALSE, name.c_str());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        if (raw != nullptr) CloseHandle(raw);
    }
}

TEST(Win32ProcessHostTest, RaisePriorityAsksForHighPriority) {
    Win32ProcessHost().RaisePriority();
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
    // The priority class belongs to the whole process and would carry over into later tests.
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
}

TEST(Win32ProcessListTest, ListsThisProcessByImageName) {
    const std::vector<std::string> names = Win32ProcessList().RunningProcessImageNames();
    auto lower = [](std::string text) {
        // std::tolower is undefined for negative char values, hence the unsigned char.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    EXPECT_NE(
        std::find_if(names.begin(), names.end(),
                     [&](const std::string& name) { return lower(name) == "tavrin_tests.exe"; }),
        names.end());
}

}  // namespace
}  // namespace tavrin
