#include "midi/OpenResult.h"

#include <gtest/gtest.h>

#include <cerrno>

// Each answer sends the user somewhere else: close the other program,
// reconnect the pedal, or check the cable.
TEST (OpenResult, AnOpenErrorTellsBusyFromGoneFromAnyOtherFailure)
{
    EXPECT_EQ (OpenResult::problemOfErrno (-EBUSY), OpenProblem::busy);
    EXPECT_EQ (OpenResult::problemOfErrno (-EAGAIN), OpenProblem::busy);

    EXPECT_EQ (OpenResult::problemOfErrno (-ENODEV), OpenProblem::gone);
    EXPECT_EQ (OpenResult::problemOfErrno (-ENOENT), OpenProblem::gone);
    EXPECT_EQ (OpenResult::problemOfErrno (-ENXIO), OpenProblem::gone);

    for (const int other : { -EACCES, -EPERM, -EIO, -ENOMEM, -EINVAL, 0, EBUSY, ENODEV })
        EXPECT_EQ (OpenResult::problemOfErrno (other), OpenProblem::failed) << other;
}
