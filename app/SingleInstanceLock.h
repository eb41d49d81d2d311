#pragma once

#include <juce_core/juce_core.h>

/** One updater at a time on the machine, whoever started it (Linux only).

    JUCE's single-instance lock is a file lock in /var/tmp. When that file
    belongs to another user (left by an updater started with sudo) or /var/tmp
    is read-only, JUCE cannot open it and lets a second updater run, and two
    updaters could then flash one pedal together. This lock is a name in the
    abstract namespace of Unix sockets: it needs no file, every user can take
    it, only one socket at a time can hold it, and it goes with the process
    however that ends. JUCE's lock stays as well: it forwards a second start's
    command line to the first, and it still covers a process in another
    network namespace, to which the name is invisible. */
class SingleInstanceLock
{
public:
    enum class State
    {
        taken, ///< this object holds the lock until it is destroyed
        heldElsewhere, ///< another socket, of this or another process, holds it
        unavailable ///< no socket could be made or bound: see getProblem
    };

    /** Tries once to take the lock called name, without waiting. */
    explicit SingleInstanceLock (const juce::String& name);
    ~SingleInstanceLock();

    State getState() const noexcept { return state; }

    /** When unavailable: what the system said, in words for the user. */
    const juce::String& getProblem() const noexcept { return problem; }

private:
    int socketHandle = -1;
    State state = State::unavailable;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstanceLock)
};
