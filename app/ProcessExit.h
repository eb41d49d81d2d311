#pragma once

/** Ends the process at once with a status, running no destructor.

    For a run that leaves a thread behind in the operating system (a driver
    call or a write that never returns): that thread may hold locks and use
    objects that destruction would wait for or free, and no thread is ever
    killed on its own. What is written has been written through
    StreamLineWriter already; a stream whose write is stuck is not flushed,
    since that would wait for it (on Windows its writer holds the stream). */
class ProcessExit
{
public:
    [[noreturn]] static void now (int status);

private:
    ProcessExit() = delete;
};
