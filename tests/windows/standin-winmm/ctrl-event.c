// Starts a program, sends a console Ctrl+C to it after a delay, and says how
// long it took to end: the way to reach a GUI program's console control
// handler under Wine, which gives a console only to a program started from
// a terminal, and delivers Ctrl+C there (not Ctrl+Break, nor the close of
// the console). A Ctrl+C ends the updater as its close button does, so the
// rows that close it use one: nothing outside drives the window.
//
//   ctrl-event.exe DELAY_MS c|none PROGRAM [ARG...]
//
// One line on stderr:
//   ctrl-event: event=E sent=N error=N at=TICK exit=CODE ms=MS
// sent is what GenerateConsoleCtrlEvent returned, error GetLastError after
// it, at the GetTickCount of the event (the clock the stand-in WinMM logs
// with), exit the child's exit code ("running" if it outlived WAIT_MS,
// default 60000, and was then terminated), ms the time from the event to
// the child's end. Event "-": the child ended first.
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

// After windows.h, whose types it uses.
#include <shellapi.h>

// This helper shares the console and must outlive the event it sends; a
// handler is not inherited, unlike SetConsoleCtrlHandler (NULL, TRUE).
static BOOL WINAPI stayAlive (DWORD type) { return TRUE; }

// Windows' rules for one argument of a command line.
static void appendQuoted (wchar_t* line, size_t room, const wchar_t* arg)
{
    size_t at = wcslen (line);

    if (at > 0 && at + 1 < room)
        line[at++] = L' ';

    const int plain = arg[0] != 0 && wcspbrk (arg, L" \t\"") == NULL;

    if (! plain && at + 1 < room)
        line[at++] = L'"';

    for (const wchar_t* c = arg; *c != 0 && at + 3 < room; ++c)
    {
        size_t slashes = 0;

        while (c[slashes] == L'\\')
            ++slashes;

        const int beforeQuote = c[slashes] == L'"' || (c[slashes] == 0 && ! plain);

        for (size_t i = 0; i < slashes * (beforeQuote ? 2 : 1) && at + 3 < room; ++i)
            line[at++] = L'\\';

        c += slashes;

        if (*c == 0)
            break;

        if (*c == L'"')
            line[at++] = L'\\';

        line[at++] = *c;
    }

    if (! plain && at + 1 < room)
        line[at++] = L'"';

    line[at] = 0;
}

static double millisecondsSince (LARGE_INTEGER start)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter (&now);
    QueryPerformanceFrequency (&frequency);
    return (double) (now.QuadPart - start.QuadPart) * 1000.0 / (double) frequency.QuadPart;
}

int main (void)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW (GetCommandLineW(), &argc);
    const int first = 1;

    if (argc < first + 3)
    {
        fprintf (stderr, "usage: ctrl-event DELAY_MS c|none PROGRAM [ARG...]\n");
        return 2;
    }

    const DWORD delayMs = (DWORD) wcstoul (argv[first], NULL, 10);
    const wchar_t* event = argv[first + 1];
    static wchar_t line[32768];

    for (int i = first + 2; i < argc; ++i)
        appendQuoted (line, sizeof line / sizeof line[0], argv[i]);

    STARTUPINFOW startup;
    ZeroMemory (&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;

    if (! CreateProcessW (NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup,
                          &child))
    {
        fprintf (stderr, "ctrl-event: cannot start %ls (error %lu)\n", line, GetLastError());
        return 2;
    }

    SetConsoleCtrlHandler (stayAlive, TRUE);

    // The child may end before the delay is up (a failed update): nothing
    // is sent then, and the line says so.
    long sent = -1;
    DWORD error = 0, at = 0;
    LARGE_INTEGER eventTime;

    if (WaitForSingleObject (child.hProcess, delayMs) == WAIT_TIMEOUT)
    {
        QueryPerformanceCounter (&eventTime);
        at = GetTickCount();
        SetLastError (0);

        sent = wcscmp (event, L"c") == 0 ? GenerateConsoleCtrlEvent (CTRL_C_EVENT, 0) : 0;

        error = GetLastError();
    }
    else
    {
        QueryPerformanceCounter (&eventTime);
        at = GetTickCount();
        event = L"-";
    }

    char waitText[16] = "60000";
    GetEnvironmentVariableA ("WAIT_MS", waitText, sizeof waitText);
    DWORD code = 0;
    const int ended = WaitForSingleObject (child.hProcess, (DWORD) strtoul (waitText, NULL, 10)) == WAIT_OBJECT_0;
    const double ms = millisecondsSince (eventTime);

    if (ended)
        GetExitCodeProcess (child.hProcess, &code);
    else
        TerminateProcess (child.hProcess, 1);

    char codeText[16] = "running";

    if (ended)
        snprintf (codeText, sizeof codeText, "%lu", (unsigned long) code);

    fprintf (stderr, "ctrl-event: event=%ls sent=%ld error=%lu at=%lu exit=%s ms=%.0f\n", event, sent,
             (unsigned long) error, (unsigned long) at, codeText, ms);
    return 0;
}
