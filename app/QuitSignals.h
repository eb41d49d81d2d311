#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

/** SIGINT, SIGTERM and SIGHUP end the program as its close button does:
    the signal is taken on the message thread, where it can stop the upload
    and leave the outcome line and the exit status to the normal shutdown
    (a service manager, `timeout` and a closed terminal must not cut a
    script's record short). Linux only; elsewhere it does nothing. */
class QuitSignals
{
public:
    /** Holds the signals back from every thread; call it before any thread
        is started, since threads inherit the mask. A signal that comes
        before a QuitSignals exists waits for it. */
    static void blockInThisAndLaterThreads();

    /** From now until destruction, onQuitSignal is called on the message
        thread for each signal taken. */
    explicit QuitSignals (std::function<void()> onQuitSignal);
    ~QuitSignals();

    /** Handles a signal that came but has not been taken yet (the message
        loop takes it in its own time), as if taken now; returns whether
        there was one. For a start that must not begin once a quit was
        asked. */
    bool takePending();

    /** Empty while the signals are taken; otherwise why they cannot be (no
        descriptor for them), in words for the user: the program would then
        run deaf to them, and must not run at all. */
    juce::String getProblem() const { return problem; }

private:
    /** Takes every signal that came; returns whether any did. */
    bool takeSignal();

    std::function<void()> onQuitSignal;
    int signalFd = -1;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignals)
};
