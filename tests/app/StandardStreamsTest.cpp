/*
 * Checks that StandardStreams leaves an open stdout leading where it did and, when descriptor 1 is
 * closed, reports it and fills it with /dev/null. Files are compared by device and inode, since a
 * descriptor number alone says nothing of which file it leads to.
 */
#include "app/StandardStreams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool sameFile (const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

struct stat statusOf (int descriptor)
{
    struct stat status = {};
    ::fstat (descriptor, &status);
    return status;
}
} // namespace

TEST (StandardStreams, AClosedStdoutIsFilledSoThatNoFileTheProgramOpensTakesItsNumber)
{
    const auto stdoutBefore = statusOf (STDOUT_FILENO);

    {
        const StandardStreams untouched;
        EXPECT_FALSE (untouched.outputWasClosed());
        EXPECT_TRUE (sameFile (statusOf (STDOUT_FILENO), stdoutBefore))
            << "an open stdout must keep leading where it did";
    }

    // Nothing may be printed while stdout is closed (a failed check prints at
    // once): the results are taken first and checked once it is back.
    const int saved = ::dup (STDOUT_FILENO);
    ASSERT_GE (saved, 0);
    ::close (STDOUT_FILENO);

    bool wasClosed = false;
    struct stat filledWith = {};
    int openedAfterwards = -1;
    {
        const StandardStreams streams;
        wasClosed = streams.outputWasClosed();
        filledWith = statusOf (STDOUT_FILENO);
        // Opened while StandardStreams is alive: had descriptor 1 stayed free, open would have
        // returned 1, the lowest free number.
        openedAfterwards = ::open ("/dev/zero", O_RDONLY | O_CLOEXEC);
    }

    ::dup2 (saved, STDOUT_FILENO);
    ::close (saved);
    ::close (openedAfterwards);

    struct stat null = {};
    ASSERT_EQ (::stat ("/dev/null", &null), 0);
    EXPECT_TRUE (wasClosed);
    EXPECT_TRUE (sameFile (filledWith, null));
    EXPECT_GT (openedAfterwards, STDERR_FILENO) << "a file the program opened would have become its stdout";
}
