/* The Windows side of tools/wine32: runs the rest of its own command line as
 * a program and writes the program's whole 32-bit exit code ("0x%08lX") to
 * the file that WINE32_LAUNCHER_CODE names (a Windows path), since wine hands a
 * Linux shell only its low 8 bits. The program runs in a job that ends with
 * this process: when tools/wine32 ends the launcher, wine ends the program
 * and everything it started (wine starts Windows processes detached from
 * their parent, beyond the reach of a signal to the launcher's tree).
 * Exits 0 once the code is written, 125 when the program did not run. */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

/* The command line after the first word (this program's name, read as the
 * C runtime reads argv[0]: quoted up to the next quote, else up to a blank). */
static wchar_t *AfterFirstWord(wchar_t *line) {
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"') ++line;
        if (*line == L'"') ++line;
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

static HANDLE JobEndingWithThisProcess(void) {
    HANDLE job = CreateJobObjectW(NULL, NULL);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    if (job == NULL) return NULL;
    ZeroMemory(&limits, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return NULL;
    }
    return job;
}

int wmain(void) {
    wchar_t codeFile[MAX_PATH * 4];
    DWORD length = GetEnvironmentVariableW(L"WINE32_LAUNCHER_CODE", codeFile, ARRAYSIZE(codeFile));
    if (length == 0 || length >= ARRAYSIZE(codeFile)) {
        fwprintf(stderr, L"wine32: WINE32_LAUNCHER_CODE names no file\n");
        return 125;
    }
    /* The program's environment is the caller's. */
    SetEnvironmentVariableW(L"WINE32_LAUNCHER_CODE", NULL);

    wchar_t *command = AfterFirstWord(GetCommandLineW());
    if (*command == L'\0') {
        fwprintf(stderr, L"wine32: no program to run\n");
        return 125;
    }
    HANDLE job = JobEndingWithThisProcess();
    if (job == NULL) {
        fwprintf(stderr, L"wine32: CreateJobObject/SetInformationJobObject failed, error %lu\n",
                 GetLastError());
        return 125;
    }
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessW(NULL, command, NULL, NULL, TRUE, CREATE_SUSPENDED, NULL, NULL, &startup,
                        &process)) {
        fwprintf(stderr, L"wine32: cannot start %ls (CreateProcess error %lu)\n", command,
                 GetLastError());
        return 125;
    }
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        fwprintf(stderr, L"wine32: AssignProcessToJobObject failed, error %lu\n", GetLastError());
        TerminateProcess(process.hProcess, 125);
        return 125;
    }
    ResumeThread(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);

    FILE *out = _wfopen(codeFile, L"w");
    if (out == NULL || fprintf(out, "0x%08lX\n", (unsigned long)code) < 0 || fclose(out) != 0) {
        fwprintf(stderr, L"wine32: cannot write the exit code to %ls\n", codeFile);
        return 125;
    }
    return 0;
}
