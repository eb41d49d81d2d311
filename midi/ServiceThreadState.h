#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

/** What a thread that asks the MIDI service shares with its owner, and the
    way that owner lets it go: a thread held by a service that does not
    answer must never hold the program, nor be killed. The thread owns (by
    shared pointer) everything it uses, so it may outlive its owner. */
struct ServiceThreadState
{
    std::mutex lock;
    std::condition_variable changed;
    /** Set by the owner: the thread stops at its next look. */
    bool stopping = false;
    /** Set by the thread as it ends (finish). */
    bool finished = false;

    /** Called by the thread, holding lock, as its last act. */
    void finish();

    /** Called by the owner: asks the thread to stop and waits at most
        timeoutMs for it to finish, then joins it; a thread still held by
        the service is left to end by itself, or with the process. */
    void stopOrLeave (std::thread& thread, int timeoutMs);
};
