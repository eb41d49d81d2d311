/*
 * Maps the negative errno of a failed open to the problem the user is told about, failed when
 * unrecognised.
 */
#include "midi/OpenResult.h"

#include <cerrno>

OpenProblem OpenResult::problemOfErrno (int negativeErrno) noexcept
{
    switch (-negativeErrno)
    {
        case EBUSY:
        case EAGAIN:
            return OpenProblem::busy;

        case ENODEV:
        case ENOENT:
        case ENXIO:
            return OpenProblem::gone;

        default:
            return OpenProblem::failed;
    }
}
