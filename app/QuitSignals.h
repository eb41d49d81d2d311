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

    /** Empty while the signals are taken; otherwise why they cannot be (no
        descriptor for them), in words for the user: the program would then
        run deaf to them, and must not run at all. */
    juce::String getProblem() const { return problem; }

private:
    void takeSignal();

    std::function<void()> onQuitSignal;
    int signalFd = -1;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignals)
};
