/*
 * Writes text to standard output or standard error within a time bound: a detached thread does the
 * write while the caller waits up to boundMs for it. A stream whose write outlasts the bound is
 * marked stuck, and refuse() marks a stream refused; from then on every write to that stream
 * returns false at once. This state is kept per stream, shared by all callers, and nothing here
 * clears it.
 */
#include "ui/StreamLineWriter.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#if defined(_WIN32)
    #include <io.h>
#else
    #include <unistd.h>
#endif

namespace
{
struct StreamState
{
    std::atomic<bool> stuck { false };
    std::atomic<bool> refused { false };
};

StreamState& stateOf (StreamLineWriter::Stream stream) noexcept
{
    static StreamState states[2];
    return states[stream == StreamLineWriter::Stream::out ? 0 : 1];
}

struct PendingWrite
{
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool written = false;
};

bool writeAll (int fd, const std::string& text)
{
    size_t offset = 0;

    while (offset < text.size())
    {
#if defined(_WIN32)
        // Through the C runtime's descriptor, which is in text mode like the
        // streams: a line ends in CR LF on Windows, as it always did.
        const auto written = _write (fd, text.data() + offset, (unsigned int) (text.size() - offset));
#else
        const auto written = ::write (fd, text.data() + offset, text.size() - offset);
#endif
        // An interrupted write is retried, a short write goes on from where it stopped, and an
        // error or a write of zero bytes gives false.
        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        offset += (size_t) written;
    }

    return true;
}
} // namespace

bool StreamLineWriter::write (Stream stream, const std::string& text, int boundMs)
{
    auto& state = stateOf (stream);

    if (state.refused || state.stuck)
        return false;

    const int fd = stream == Stream::out ? 1 : 2;
    // Shared, so that the thread can still finish and store its result after the caller has
    // stopped waiting.
    auto pending = std::make_shared<PendingWrite>();

    // The lambda copies text, so the thread does not depend on the caller's string once the caller
    // has returned.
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

    // The predicate also covers a spurious wakeup and a write that finished before the wait began.
    if (! pending->finished.wait_for (held, std::chrono::milliseconds (boundMs), [&] { return pending->done; }))
    {
        state.stuck = true;
        return false;
    }

    return pending->written;
}

bool StreamLineWriter::isStuck (Stream stream) noexcept { return stateOf (stream).stuck; }

void StreamLineWriter::refuse (Stream stream) noexcept { stateOf (stream).refused = true; }
