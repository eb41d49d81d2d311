#include "run/StreamLineWriter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

using Stream = StreamLineWriter::Stream;

TEST (StreamLineWriter, AWriteNobodyReadsIsGivenUpWithinItsBoundAndTheStreamIsLeftAlone)
{
    // A pipe as full as one whose reader never reads, as stdout.
    int pipeEnds[2];
    ASSERT_EQ (pipe (pipeEnds), 0);
    fcntl (pipeEnds[1], F_SETFL, O_NONBLOCK);

    while (::write (pipeEnds[1], "x", 1) == 1)
        ;

    fcntl (pipeEnds[1], F_SETFL, 0);
    const int savedOut = dup (1);
    dup2 (pipeEnds[1], 1);

    // Nothing may be printed while stdout is the full pipe: the checks come after.
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const bool written = StreamLineWriter::write (Stream::out, "the line\n", 300);
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - startMs;
    const bool stuck = StreamLineWriter::isStuck (Stream::out);
    const bool writtenAfter = StreamLineWriter::write (Stream::out, "another\n", 300);
    const auto afterMs = juce::Time::getMillisecondCounterHiRes() - startMs - tookMs;

    dup2 (savedOut, 1);
    close (savedOut);

    EXPECT_FALSE (written);
    EXPECT_GE (tookMs, 290.0);
    EXPECT_LT (tookMs, 5000.0);
    EXPECT_TRUE (stuck);
    EXPECT_FALSE (writtenAfter) << "nothing more goes to a stuck stream";
    EXPECT_LT (afterMs, 290.0) << "and nothing waits for it again";

    // The reader wakes up at last: the line that was given up still goes
    // whole, from its own thread.
    std::string read;
    char buffer[65536];

    while (read.find ("the line\n") == std::string::npos)
    {
        const auto got = ::read (pipeEnds[0], buffer, sizeof (buffer));
        ASSERT_GT (got, 0);
        read.append (buffer, (size_t) got);
    }

    close (pipeEnds[0]);
    close (pipeEnds[1]);
}
