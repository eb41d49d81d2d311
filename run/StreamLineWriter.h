#pragma once

#include <string>

/** Writes text to stdout or stderr without ever waiting longer than a bound.

    A pipe that nobody reads, or a terminal paused with Ctrl+S, blocks a
    write for as long as it pleases; the outcome line written that way would
    hold the run, and with it the window and the quit signals. Each text is
    written on a thread of its own, which owns its copy; a text not written
    within the bound is left to that thread, and its stream counts as stuck
    from then on: nothing more is written to it, and the process must then
    end without flushing it (ProcessExit). */
class StreamLineWriter
{
public:
    enum class Stream
    {
        out,
        err
    };

    /** Long enough for any reader that reads at all. */
    static constexpr int defaultBoundMs = 2000;

    /** Writes text whole; false when it failed, or was not written within
        boundMs, or the stream is stuck or refused. */
    static bool write (Stream stream, const std::string& text, int boundMs = defaultBoundMs);

    /** A write to stream is still under way after its bound. */
    static bool isStuck (Stream stream) noexcept;

    /** Every later write to stream fails: for a stdout that was closed when
        the program started, where writes would go nowhere and succeed. */
    static void refuse (Stream stream) noexcept;

private:
    StreamLineWriter() = delete;
};
