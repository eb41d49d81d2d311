/*
 * Maps how an upload or an attempt to open an output ended onto an attempt's ending, and maps an
 * ending onto the program's exit status. It also records attempts, keeping only the latest and a
 * count, so the exit status always follows the last attempt recorded.
 */
#include "ui/RunRecord.h"

using Ending = UpdateAttempt::Ending;

Ending RunRecord::endingOf (UploadOutcome outcome) noexcept
{
    switch (outcome)
    {
        case UploadOutcome::completed:
            return Ending::completed;
        case UploadOutcome::invalidImage:
            return Ending::refusedImage;
        case UploadOutcome::noOutput:
            return Ending::noOutput;
        // A closed output and a failed send both end as a failed send.
        case UploadOutcome::outputClosed:
        case UploadOutcome::sendFailed:
            return Ending::sendFailed;
        case UploadOutcome::stopped:
        case UploadOutcome::none:
            break;
    }

    // An upload without an ending of its own is one the program cut short.
    return Ending::closed;
}

Ending RunRecord::endingOf (OpenProblem problem) noexcept
{
    switch (problem)
    {
        case OpenProblem::busy:
            return Ending::outputBusy;
        case OpenProblem::failed:
            return Ending::outputNotOpened;
        // A port that is gone, like no open problem at all, ends as no output.
        case OpenProblem::gone:
        case OpenProblem::none:
            break;
    }

    return Ending::noOutput;
}

ExitStatus RunRecord::statusOf (Ending ending) noexcept
{
    switch (ending)
    {
        case Ending::completed:
            return ExitStatus::success;
        case Ending::unusableFile:
            return ExitStatus::unusableFile;
        case Ending::refusedImage:
            return ExitStatus::refusedImage;
        case Ending::noOutput:
            return ExitStatus::noOutput;
        case Ending::outputBusy:
            return ExitStatus::outputBusy;
        case Ending::outputNotOpened:
            return ExitStatus::outputNotOpened;
        case Ending::sendFailed:
            return ExitStatus::sendFailed;
        case Ending::usageError:
            return ExitStatus::usageError;
        case Ending::displayLost:
            return ExitStatus::displayLost;
        // closed, and any value not listed here, gives closedBeforeCompletion below.
        case Ending::closed:
            break;
    }

    return ExitStatus::closedBeforeCompletion;
}

void RunRecord::record (const UpdateAttempt& attempt)
{
    // Each record replaces the one before, so only the latest attempt decides the exit status,
    // while the count includes every attempt.
    lastAttempt = attempt;
    ++attemptCount;
}

ExitStatus RunRecord::getExitStatus() const noexcept
{
    // With no attempt recorded, the run counts as closed before it completed.
    return lastAttempt.has_value() ? statusOf (lastAttempt->ending) : ExitStatus::closedBeforeCompletion;
}
