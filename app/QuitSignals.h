#pragma once

#include "run/ExitStatus.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

/** What asks the program to quit from outside its window ends it as the
    close button does: the request is taken on the message thread, where it
    can stop the upload and leave the outcome line and the exit status to the
    normal shutdown (a service manager, `timeout`, a closed terminal or a
    technician's Ctrl+C must not cut a script's record short).

    On Linux: SIGINT, SIGTERM and SIGHUP. On Windows: the console's Ctrl+C,
    Ctrl+Break and its closing, and the end of the user's session, which
    leaves no time for the message loop to get to the shutdown: there the
    run is ended at once and the process with it. */
class QuitSignals
{
public:
    /** Holds the signals back from every thread; call it before any thread
        is started, since threads inherit the mask. A signal that comes
        before a QuitSignals exists waits for it; so does, on Windows, a
        console event (there it is the process's console that is held, and
        an event while no instance listens, as the program ends, is
        swallowed rather than ending it with no outcome line). */
    static void blockInThisAndLaterThreads();

    /** A start that cannot hear the quit requests, for this reason: a run
        deaf to them would leave a service manager, or `timeout`, nothing
        but SIGKILL and no outcome line, so it does nothing, says why in one
        line on stderr, and ends with this status. */
    static ExitStatus refuseDeafStart (const juce::String& problem);

    /** From now until destruction, onQuitSignal is called on the message
        thread, once for each signal taken on Linux and once in all on
        Windows. endRunNow ends the run where it stands (stops the upload,
        prints its outcome line) and returns the exit status; on Windows the
        session's end calls it on the message thread and then ends the
        process with that status. Empty: the session's end is left to JUCE. */
    QuitSignals (std::function<void()> onQuitSignal, std::function<int()> endRunNow);
    ~QuitSignals();

    /** Handles a signal that came but has not been taken yet (the message
        loop takes it in its own time), as if taken now; returns whether
        there was one. For a start that must not begin once a quit was
        asked. */
    bool takePending();

    /** Empty while the signals are taken; otherwise why they cannot be (no
        descriptor for them, a console handler that Windows refused), in
        words for the user: the program would then run deaf to them, and
        must not run at all. */
    juce::String getProblem() const { return problem; }

#if JUCE_WINDOWS
    /** The console's handler routine as Windows calls it, on a thread of
        its own: nonzero once the event is taken care of. Public so that
        tests can call it with events that no test can raise. */
    static int takeConsoleEvent (unsigned long event);

    /** Lets the handler routines that hold a console's closing return
        (tests only: in the program, the process ends under them). */
    static void releaseHeldConsoleEvents();
#endif

private:
    /** Takes every signal that came; returns whether any did. */
    bool takeSignal();

    std::function<void()> onQuitSignal;
    std::function<int()> endRunNow;
    int signalFd = -1;
#if JUCE_WINDOWS
    void* sessionWindow = nullptr; // HWND
#endif
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignals)
};
