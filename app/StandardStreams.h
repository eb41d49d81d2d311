#pragma once

/** The standard descriptors 0, 1 and 2 as the program needs them: open.
    A program started with one of them closed (a script's ">&-", a service
    manager) would otherwise hand that number to the next file it opens,
    such as the ALSA sequencer, and then write its texts into that file.
    POSIX only. */
class StandardStreams
{
public:
    /** Opens /dev/null on each of the three that is closed. Must come before
        the program opens any file. */
    StandardStreams();

    /** Whether stdout was closed: what the program writes there is lost,
        however well the write seems to go. */
    bool outputWasClosed() const noexcept { return outputClosed; }

private:
    bool outputClosed = false;
};
