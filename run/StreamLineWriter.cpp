/*
 * Each text is written on a detached thread while the caller waits on a condition variable for at
 * most the bound. A PendingWrite shared between the two lets that thread finish after the caller
 * has stopped waiting. A write that overruns its bound marks its stream stuck in process-wide
 * per-stream flags. After that, or after refuse, every later write to the stream returns false at
 * once without starting a thread.
 */
#include "run/StreamLineWriter.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#if defined(_WIN32)
    #include <cstdio>
#else
    #include <unistd.h>
#endif

namespace
{
// Flags for one stream that last the whole process; they are atomic because any thread may write
// or check them.
struct StreamState
{
    std::atomic<bool> stuck { false };
    std::atomic<bool> refused { false };
};

StreamState& stateOf (StreamLineWriter::Stream stream) noexcept
{
    // A function-local static made on first use: index 0 is stdout, 1 is stderr.
    static StreamState states[2];
    return states[stream == StreamLineWriter::Stream::out ? 0 : 1];
}

struct PendingWrite
{
    std::mutex lock;
    std::condition_variable finished;
    // Set under the lock before the notify, so the wait's predicate sees it even when the thread
    // ends before the caller starts waiting.
    bool done = false;
    bool written = false;
};

bool writeAll (int fd, const std::string& text)
{
#if defined(_WIN32)
    // Through the C runtime's stream, in text mode as ever (a line ends in CR
    // LF), which fails quietly where a program started without a console has
    // no stdout at all; its descriptor would call the runtime's handler for
    // invalid parameters instead.
    auto* const file = fd == 1 ? stdout : stderr;
    return std::fwrite (text.data(), 1, text.size(), file) == text.size() && std::fflush (file) == 0;
#else
    size_t offset = 0;

    while (offset < text.size())
    {
        const auto written = ::write (fd, text.data() + offset, text.size() - offset);

        // A write cut short by a signal is retried; zero bytes or any other error gives up.
        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        offset += (size_t) written;
    }

    return true;
#endif
}
} // namespace

bool StreamLineWriter::write (Stream stream, const std::string& text, int boundMs)
{
    auto& state = stateOf (stream);

    if (state.refused || state.stuck)
        return false;

    const int fd = stream == Stream::out ? 1 : 2;
    // Shared so the writing thread keeps its state alive when the caller returns at the timeout.
    auto pending = std::make_shared<PendingWrite>();

    std::thread (
        [pending, fd, text]
        {
            const bool written = writeAll (fd, text);
            const std::lock_guard<std::mutex> held (pending->lock);
            pending->written = written;
            pending->done = true;
            pending->finished.notify_all();
        })
        .detach();

    std::unique_lock<std::mutex> held (pending->lock);

    if (! pending->finished.wait_for (held, std::chrono::milliseconds (boundMs), [&] { return pending->done; }))
    {
        // The detached thread may still be blocked, so later writes skip this stream instead of
        // starting more threads that would block too.
        state.stuck = true;
        return false;
    }

    return pending->written;
}

bool StreamLineWriter::isStuck (Stream stream) noexcept { return stateOf (stream).stuck; }

void StreamLineWriter::refuse (Stream stream) noexcept { stateOf (stream).refused = true; }
