/*
 * Lets an owner ask a service thread to stop, then join it if it finishes in time or detach it
 * otherwise.
 */
#include "midi/ServiceThreadState.h"

#include <chrono>

void ServiceThreadState::finish()
{
    finished = true;
    changed.notify_all();
}

void ServiceThreadState::stopOrLeave (std::thread& thread, int timeoutMs)
{
    bool ended = false;

    {
        std::unique_lock<std::mutex> held (lock);
        stopping = true;
        changed.notify_all();
        // The predicate is rechecked on every wakeup, and it is true at once if the thread had
        // already finished.
        ended = changed.wait_for (held, std::chrono::milliseconds (timeoutMs), [this] { return finished; });
    }

    if (ended)
        thread.join();
    else
        thread.detach();
}
