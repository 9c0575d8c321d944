// TavrinQuery.exe: the read-only query for deployment detection rules, on the
// real device side. A console program that shows no window and no box: it
// prints one line (or, with --json, one JSON object) and ends with the
// detection answer. The carried version is the product's beside it
// ("TavrinUpgrade.exe"), or that of the product named on the command line.
#include "platform/win32/windows_include.h"

#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/flash_app.h"
#include "log/diagnostic_log.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_device_database.h"
#include "platform/win32/win32_file_version.h"
#include "platform/win32/win32_kernel_io.h"
#include "platform/win32/win32_log_file_system.h"
#include "platform/win32/win32_process_host.h"
#include "platform/win32/win32_process_list.h"
#include "query/device_query.h"
#include "query/query_arguments.h"
#include "query/query_report.h"

namespace {

constexpr const wchar_t* kProductFileName = L"TavrinUpgrade.exe";

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], size, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(size - 1));
    return narrow;
}

std::wstring Wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 1) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], size);
    wide.resize(static_cast<std::size_t>(size - 1));
    return wide;
}

// The command line in wide characters, so that a product path the code page
// cannot spell still names its file; passed on as UTF-8.
std::vector<std::string> WideArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8(words[i]));
    LocalFree(words);
    return arguments;
}

// The product beside the running query.
std::wstring ProductBeside() {
    std::wstring path = tavrin::RunningExecutablePath();
    const std::wstring::size_type slash = path.find_last_of(L"\\/");
    if (path.empty() || slash == std::wstring::npos) return {};
    return path.substr(0, slash + 1) + kProductFileName;
}

void Say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
    using namespace tavrin;
    // No box, ever: a missing drive or a driver DLL that fails to load must
    // not stop a detection rule with a dialog nobody will answer.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);

    const QueryArguments arguments = ParseQueryArguments(WideArguments());
    if (!arguments.error.empty()) {
        std::fprintf(stderr, "TavrinQuery: %s\n", arguments.error.c_str());
        return kQueryUnanswered;
    }
    const std::wstring product =
        arguments.productPath.empty() ? ProductBeside() : Wide(arguments.productPath);
    FixedFileVersion record;
    std::optional<FixedFileVersion> carried;
    if (ReadFileVersionRecord(product, &record)) carried = record;

    Win32Clock clock;
    Win32KernelIo io;
    Win32DeviceDatabase devices;
    Win32ProcessList processes;
    const DeviceSide device{clock, io, devices, processes};
    // The log is never started: the query leaves no file behind.
    Win32LogFileSystem logFiles;
    DiagnosticLog log(clock, logFiles);
    Win32ProcessHost process;
    const QueryAnswer answer =
        QueryDevice(QuerySetting{device, process, kSingleInstanceMutexName, carried}, log);

    Say(arguments.json ? QueryJson(answer) : QueryLine(answer));
    // The whole 32 bits, as the product's: 0x80000001 leaves as 2,147,483,649.
    return static_cast<int>(QueryExitCode(answer));
}
