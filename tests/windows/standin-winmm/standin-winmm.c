// A winmm.dll of our own, put beside a copy of the updater and loaded with
// WINEDLLOVERRIDES=winmm=n, that plays a MIDI service in trouble: Wine's
// WinMM cannot be made to time out, hang or take seconds to enumerate.
// It offers one output, "Stand-in Pedal", and no inputs.
//
// STANDIN_WINMM="MODE[,after=N][,ms=D][,lock=1]" picks the trouble:
//   healthy  every message is done before midiOutLongMsg returns, as on
//            Windows 11's MIDI service
//   timeout  after N good messages the next send waits D ms (1000) and
//            fails without MHDR_DONE; every later send fails at once
//   hang     after N good messages the next send never returns
//   slow     midiOutGetNumDevs and midiOutGetDevCapsW take D ms (3000) each
//   vanish   after N good messages the device is gone: sends fail with
//            MMSYSERR_NODRIVER and enumeration finds nothing
// lock=1: the waits of hang and slow hold the lock every midiOut call
// takes, as a service that hangs inside its client library would.
// STANDIN_WINMM_LOG=PATH appends one line per event: milliseconds, thread
// id, what happened, and the messages and bytes taken so far.

// The WinMM functions declared as this DLL's own rather than as imports
// (windows.h includes mmsystem.h), so that the definitions below are checked
// against the declarations the updater was built with.
#define _WINMM_
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#ifndef DRV_QUERYDEVICEINTERFACE
    #define DRV_QUERYDEVICEINTERFACE (DRV_RESERVED + 12)
    #define DRV_QUERYDEVICEINTERFACESIZE (DRV_RESERVED + 13)
#endif

enum Mode
{
    healthy,
    timeout,
    hang,
    slow,
    vanish,
    unknown
};

static struct
{
    enum Mode mode;
    long after;
    DWORD ms;
    int lock;
    HANDLE log;
} config;

struct Port
{
    DWORD_PTR callback, instance;
    DWORD flags;
    MIDIHDR* queued; // a header a send still holds (one that hangs)
};

static INIT_ONCE initOnce = INIT_ONCE_STATIC_INIT;
static CRITICAL_SECTION lock;
static HANDLE never; // set by nobody: what a hung send waits for
static struct Port* openPort;
static long messages, bytes;
static int stalled;

static const WCHAR portName[] = L"Stand-in Pedal";
static const WCHAR interfaceName[] = L"\\\\?\\swd#standin#pedal#{6dc23320-ab33-4ce4-80d4-bbb3ebbf2814}";

// One write per line, so that lines from several threads never mix.
static void note (const char* format, ...)
{
    char what[320], line[400];
    va_list args;

    if (config.log == INVALID_HANDLE_VALUE)
        return;

    va_start (args, format);
    vsnprintf (what, sizeof what, format, args);
    va_end (args);
    const int length = snprintf (line, sizeof line, "%lu %lu %s messages=%ld bytes=%ld\n", GetTickCount(),
                                 GetCurrentThreadId(), what, messages, bytes);
    DWORD written;
    WriteFile (config.log, line, (DWORD) min (length, (int) sizeof line - 1), &written, NULL);
}

static BOOL CALLBACK readConfig (INIT_ONCE* once, void* parameter, void** context)
{
    char text[256] = "healthy", path[MAX_PATH];
    InitializeCriticalSection (&lock);
    never = CreateEventA (NULL, TRUE, FALSE, NULL);
    GetEnvironmentVariableA ("STANDIN_WINMM", text, sizeof text);

    static const char* const names[] = { "healthy", "timeout", "hang", "slow", "vanish" };
    const size_t nameLength = strcspn (text, ",");
    config.mode = unknown;

    for (int m = 0; m < unknown; ++m)
        if (strlen (names[m]) == nameLength && strncmp (text, names[m], nameLength) == 0)
            config.mode = (enum Mode) m;

    config.ms = config.mode == slow ? 3000 : 1000;

    for (char* option = strchr (text, ','); option != NULL; option = strchr (option + 1, ','))
    {
        sscanf (option, ",after=%ld", &config.after);
        sscanf (option, ",ms=%lu", &config.ms);
        sscanf (option, ",lock=%d", &config.lock);
    }

    config.log = INVALID_HANDLE_VALUE;

    if (GetEnvironmentVariableA ("STANDIN_WINMM_LOG", path, sizeof path) > 0)
        config.log = CreateFileA (path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, NULL);

    // A row with a typo must not pass for a healthy device: this one has
    // no outputs at all.
    if (config.mode == unknown)
        note ("STANDIN_WINMM=\"%s\" not understood", text);

    return TRUE;
}

static void begin (void)
{
    InitOnceExecuteOnce (&initOnce, readConfig, NULL, NULL);
    EnterCriticalSection (&lock);
}

static void end (void) { LeaveCriticalSection (&lock); }

// Without lock=1 the lock is let go meanwhile: only the waiting thread is
// held up, as by a service that is stuck in a process of its own.
static void waitUnlessLocked (DWORD ms)
{
    if (! config.lock)
        end();

    WaitForSingleObject (never, ms);

    if (! config.lock)
        begin();
}

static int gone (void) { return config.mode == vanish && messages >= config.after; }

static void tell (struct Port* port, UINT message, DWORD_PTR parameter)
{
    if ((port->flags & CALLBACK_TYPEMASK) == CALLBACK_FUNCTION && port->callback != 0)
        ((DRVCALLBACK*) port->callback) ((HDRVR) port, message, port->instance, parameter, 0);
    else if ((port->flags & CALLBACK_TYPEMASK) == CALLBACK_EVENT)
        SetEvent ((HANDLE) port->callback);
}

static struct Port* portOf (HMIDIOUT handle)
{
    return handle != NULL && (struct Port*) handle == openPort ? openPort : NULL;
}

UINT WINAPI midiOutGetNumDevs (void)
{
    begin();
    note ("midiOutGetNumDevs begin");

    if (config.mode == slow)
        waitUnlessLocked (config.ms);

    const UINT count = gone() || config.mode == unknown ? 0 : 1;
    note ("midiOutGetNumDevs end count=%u", count);
    end();
    return count;
}

MMRESULT WINAPI midiOutGetDevCapsW (UINT_PTR id, LPMIDIOUTCAPSW caps, UINT size)
{
    begin();
    note ("midiOutGetDevCapsW begin id=%u", (unsigned) id);

    if (config.mode == slow)
        waitUnlessLocked (config.ms);

    MMRESULT result = MMSYSERR_NOERROR;

    if (id != 0 || gone() || config.mode == unknown)
        result = MMSYSERR_BADDEVICEID;
    else if (caps == NULL || size < sizeof (MIDIOUTCAPSW))
        result = MMSYSERR_INVALPARAM;
    else
    {
        memset (caps, 0, sizeof (MIDIOUTCAPSW));
        caps->wMid = 0xffff; // MM_UNMAPPED: no maker's id of its own
        caps->vDriverVersion = 0x0100;
        memcpy (caps->szPname, portName, sizeof portName);
        caps->wTechnology = MOD_MIDIPORT;
        caps->wChannelMask = 0xffff;
    }

    note ("midiOutGetDevCapsW end result=%u", result);
    end();
    return result;
}

MMRESULT WINAPI midiOutMessage (HMIDIOUT device, UINT message, DWORD_PTR parameter1, DWORD_PTR parameter2)
{
    begin();
    MMRESULT result = MMSYSERR_NOTSUPPORTED;

    if ((UINT_PTR) device != 0 || gone())
        result = MMSYSERR_BADDEVICEID;
    else if (message == DRV_QUERYDEVICEINTERFACESIZE && parameter1 != 0)
    {
        *(ULONG*) parameter1 = sizeof interfaceName;
        result = MMSYSERR_NOERROR;
    }
    else if (message == DRV_QUERYDEVICEINTERFACE && parameter1 != 0)
    {
        result = parameter2 < sizeof interfaceName ? MMSYSERR_INVALPARAM : MMSYSERR_NOERROR;

        if (result == MMSYSERR_NOERROR)
            memcpy ((void*) parameter1, interfaceName, sizeof interfaceName);
    }

    end();
    return result;
}

MMRESULT WINAPI midiOutOpen (LPHMIDIOUT handle, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    begin();
    MMRESULT result = MMSYSERR_NOERROR;

    if (handle == NULL)
        result = MMSYSERR_INVALPARAM;
    else if (id != 0 || gone())
        result = gone() ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
    else if (openPort != NULL)
        result = MMSYSERR_ALLOCATED;
    else
    {
        openPort = (struct Port*) HeapAlloc (GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof (struct Port));
        openPort->callback = callback;
        openPort->instance = instance;
        openPort->flags = flags;
        *handle = (HMIDIOUT) openPort;
        tell (openPort, MOM_OPEN, 0);
    }

    note ("midiOutOpen result=%u", result);
    end();
    return result;
}

MMRESULT WINAPI midiOutClose (HMIDIOUT handle)
{
    begin();
    struct Port* port = portOf (handle);
    MMRESULT result = port == NULL ? MMSYSERR_INVALHANDLE : port->queued != NULL ? MIDIERR_STILLPLAYING : 0;

    if (result == MMSYSERR_NOERROR)
    {
        tell (port, MOM_CLOSE, 0);
        HeapFree (GetProcessHeap(), 0, port);
        openPort = NULL;
    }

    note ("midiOutClose result=%u", result);
    end();
    return result;
}

// A hung service does not give the header back: it stays queued.
MMRESULT WINAPI midiOutReset (HMIDIOUT handle)
{
    begin();
    const MMRESULT result = portOf (handle) == NULL ? MMSYSERR_INVALHANDLE : MMSYSERR_NOERROR;
    note ("midiOutReset result=%u", result);
    end();
    return result;
}

MMRESULT WINAPI midiOutPrepareHeader (HMIDIOUT handle, LPMIDIHDR header, UINT size)
{
    begin();
    MMRESULT result = portOf (handle) == NULL ? MMSYSERR_INVALHANDLE : MMSYSERR_NOERROR;

    if (result == MMSYSERR_NOERROR && (header == NULL || size < sizeof (MIDIHDR) || header->lpData == NULL))
        result = MMSYSERR_INVALPARAM;

    if (result == MMSYSERR_NOERROR)
        header->dwFlags = (header->dwFlags & ~(DWORD) MHDR_DONE) | MHDR_PREPARED;

    end();
    return result;
}

MMRESULT WINAPI midiOutUnprepareHeader (HMIDIOUT handle, LPMIDIHDR header, UINT size)
{
    begin();
    MMRESULT result = portOf (handle) == NULL ? MMSYSERR_INVALHANDLE : MMSYSERR_NOERROR;

    if (result == MMSYSERR_NOERROR && (header == NULL || size < sizeof (MIDIHDR)))
        result = MMSYSERR_INVALPARAM;
    else if (result == MMSYSERR_NOERROR && (header->dwFlags & MHDR_INQUEUE) != 0)
        result = MIDIERR_STILLPLAYING;
    else if (result == MMSYSERR_NOERROR)
        header->dwFlags &= ~(DWORD) MHDR_PREPARED;

    end();
    return result;
}

MMRESULT WINAPI midiOutLongMsg (HMIDIOUT handle, LPMIDIHDR header, UINT size)
{
    begin();
    struct Port* port = portOf (handle);
    MMRESULT result = MMSYSERR_NOERROR;

    if (port == NULL)
        result = MMSYSERR_INVALHANDLE;
    else if (header == NULL || size < sizeof (MIDIHDR))
        result = MMSYSERR_INVALPARAM;
    else if ((header->dwFlags & MHDR_PREPARED) == 0)
        result = MIDIERR_UNPREPARED;
    else if (gone())
        result = MMSYSERR_NODRIVER;
    else if (stalled)
        result = MMSYSERR_ERROR;
    else if ((config.mode == timeout || config.mode == hang) && messages >= config.after)
    {
        header->dwFlags = (header->dwFlags & ~(DWORD) MHDR_DONE) | MHDR_INQUEUE;
        port->queued = header;
        note ("midiOutLongMsg %s length=%lu", config.mode == hang ? "hangs" : "times out", header->dwBufferLength);
        waitUnlessLocked (config.mode == hang ? INFINITE : config.ms);
        header->dwFlags &= ~(DWORD) MHDR_INQUEUE;
        port->queued = NULL;
        stalled = 1;
        result = MMSYSERR_ERROR;
    }
    else
    {
        ++messages;
        bytes += (long) header->dwBufferLength;
        header->dwFlags = (header->dwFlags & ~(DWORD) MHDR_INQUEUE) | MHDR_DONE;
        tell (port, MOM_DONE, (DWORD_PTR) header);
    }

    note ("midiOutLongMsg result=%u", result);

    end();
    return result;
}

MMRESULT WINAPI midiOutShortMsg (HMIDIOUT handle, DWORD message)
{
    begin();
    const MMRESULT result = portOf (handle) == NULL ? MMSYSERR_INVALHANDLE
                            : gone()                ? MMSYSERR_NODRIVER
                            : stalled               ? MMSYSERR_ERROR
                                                    : MMSYSERR_NOERROR;
    note ("midiOutShortMsg message=%06lx result=%u", message, result);
    end();
    return result;
}

static const struct
{
    MMRESULT error;
    const char* text;
} errorTexts[] = {
    { MMSYSERR_NOERROR, "The command was successful." },
    { MMSYSERR_ERROR, "An unspecified error occurred." },
    { MMSYSERR_BADDEVICEID, "The device ID is out of range." },
    { MMSYSERR_ALLOCATED, "The device is already in use by another application." },
    { MMSYSERR_INVALHANDLE, "The device handle is invalid." },
    { MMSYSERR_NODRIVER, "There is no driver installed on your system." },
    { MMSYSERR_NOTSUPPORTED, "The function is not supported." },
    { MMSYSERR_INVALPARAM, "An invalid parameter was passed." },
    { MIDIERR_UNPREPARED, "The header was not prepared." },
    { MIDIERR_STILLPLAYING, "The device is still playing." },
};

MMRESULT WINAPI midiOutGetErrorTextW (MMRESULT error, LPWSTR text, UINT length)
{
    if (text == NULL || length == 0)
        return MMSYSERR_INVALPARAM;

    for (size_t i = 0; i < sizeof errorTexts / sizeof errorTexts[0]; ++i)
    {
        if (errorTexts[i].error == error)
        {
            MultiByteToWideChar (CP_ACP, 0, errorTexts[i].text, -1, text, (int) length);
            text[length - 1] = 0;
            return MMSYSERR_NOERROR;
        }
    }

    return MMSYSERR_BADERRNUM;
}

// No inputs: JUCE links these, and a list of none is what they give.
UINT WINAPI midiInGetNumDevs (void) { return 0; }
MMRESULT WINAPI midiInGetDevCapsW (UINT_PTR id, LPMIDIINCAPSW caps, UINT size) { return MMSYSERR_BADDEVICEID; }
MMRESULT WINAPI midiInOpen (LPHMIDIIN handle, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    return MMSYSERR_BADDEVICEID;
}
MMRESULT WINAPI midiInClose (HMIDIIN handle) { return MMSYSERR_INVALHANDLE; }
MMRESULT WINAPI midiInStart (HMIDIIN handle) { return MMSYSERR_INVALHANDLE; }
MMRESULT WINAPI midiInStop (HMIDIIN handle) { return MMSYSERR_INVALHANDLE; }
MMRESULT WINAPI midiInReset (HMIDIIN handle) { return MMSYSERR_INVALHANDLE; }
MMRESULT WINAPI midiInPrepareHeader (HMIDIIN handle, LPMIDIHDR header, UINT size) { return MMSYSERR_INVALHANDLE; }
MMRESULT WINAPI midiInUnprepareHeader (HMIDIIN handle, LPMIDIHDR header, UINT size) { return MMSYSERR_INVALHANDLE; }
MMRESULT WINAPI midiInAddBuffer (HMIDIIN handle, LPMIDIHDR header, UINT size) { return MMSYSERR_INVALHANDLE; }
MMRESULT WINAPI midiInMessage (HMIDIIN handle, UINT message, DWORD_PTR parameter1, DWORD_PTR parameter2)
{
    return MMSYSERR_NOTSUPPORTED;
}

// JUCE's millisecond counter: it must be steady and count milliseconds,
// which GetTickCount does in 1 ms steps under Wine.
DWORD WINAPI timeGetTime (void) { return GetTickCount(); }
MMRESULT WINAPI timeBeginPeriod (UINT period)
{
    return period >= 1 && period <= 1000 ? TIMERR_NOERROR : TIMERR_NOCANDO;
}
MMRESULT WINAPI timeEndPeriod (UINT period) { return period >= 1 && period <= 1000 ? TIMERR_NOERROR : TIMERR_NOCANDO; }
