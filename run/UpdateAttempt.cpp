/*
 * Maps what the program can meet onto what an attempt reports: an upload's outcome and send
 * problem, a failed open, or a --file problem becomes an Ending and a Reason. An Ending also
 * becomes the run's exit status. Each function is a switch without a default, and its unmatched
 * cases break to one fallback return after it. A Reason refines an Ending, and usualReasonFor
 * supplies one for an ending that came without a reason.
 */
#include "run/UpdateAttempt.h"

// Every table here is the interface a script reads: a new enumerator makes
// the switch that leaves it out a warning, never a silent default.

UpdateAttempt::Ending UpdateAttempt::endingOf (UploadOutcome outcome) noexcept
{
    switch (outcome)
    {
        case UploadOutcome::completed:
            return Ending::completed;
        case UploadOutcome::invalidImage:
            return Ending::refusedImage;
        case UploadOutcome::noOutput:
            return Ending::noOutput;
        case UploadOutcome::outputClosed:
        // Both end as sendFailed; reasonOf keeps them apart (outputGone, or the send problem).
        case UploadOutcome::sendFailed:
            return Ending::sendFailed;
        case UploadOutcome::stopped:
        // For example, stopped breaks out of the switch and ends as closed, like none.
        case UploadOutcome::none:
            break;
    }

    // An upload without an ending of its own is one the program cut short.
    return Ending::closed;
}

UpdateAttempt::Reason UpdateAttempt::reasonOf (UploadOutcome outcome, SendProblem problem) noexcept
{
    switch (outcome)
    {
        case UploadOutcome::completed:
            return Reason::none;
        case UploadOutcome::invalidImage:
            return Reason::notSysex;
        case UploadOutcome::noOutput:
            return Reason::notListed;
        case UploadOutcome::outputClosed:
            return Reason::outputGone;
        case UploadOutcome::sendFailed:
            // Only sendFailed depends on the send problem, which the second switch reads.
            break;
        case UploadOutcome::stopped:
        case UploadOutcome::none:
            // Matches endingOf, where these two end as closed.
            return Reason::quit;
    }

    switch (problem)
    {
        case SendProblem::tooLarge:
            return Reason::messageTooLarge;
        case SendProblem::receiverStalled:
            return Reason::receiverStalled;
        case SendProblem::refused:
            return Reason::messageRefused;
        case SendProblem::portGone:
            // The same reason as an outputClosed outcome, though reached through a failed send.
            return Reason::outputGone;
        case SendProblem::serviceTimedOut:
            return Reason::serviceTimedOut;
        case SendProblem::none:
        // For example, sendFailed with no problem recorded breaks here and falls back to
        // deviceError.
        case SendProblem::deviceError:
            break;
    }

    return Reason::deviceError;
}

UpdateAttempt::Reason UpdateAttempt::reasonOf (OpenProblem problem) noexcept
{
    switch (problem)
    {
        case OpenProblem::busy:
            return Reason::outputBusy;
        case OpenProblem::failed:
            return Reason::openFailed;
        case OpenProblem::gone:
            return Reason::outputGone;
        case OpenProblem::none:
            break;
    }

    // Only OpenProblem::none reaches this. gone returns outputGone, although endingOf reports both
    // gone and none as noOutput.
    return Reason::notListed;
}

UpdateAttempt::Reason UpdateAttempt::reasonOf (FirmwareImageReader::Problem problem) noexcept
{
    using Problem = FirmwareImageReader::Problem;

    switch (problem)
    {
        case Problem::notFound:
            return Reason::fileMissing;
        case Problem::folder:
            return Reason::fileIsFolder;
        case Problem::notRegularFile:
            return Reason::fileNotRegular;
        case Problem::tooLarge:
            return Reason::fileTooLarge;
        case Problem::empty:
            return Reason::fileEmpty;
        case Problem::unreadable:
            return Reason::fileUnreadable;
        case Problem::none:
            break;
    }

    // Read whole, then refused for what it holds.
    return Reason::notSysex;
}

UpdateAttempt::Reason UpdateAttempt::usualReasonFor (Ending ending) noexcept
{
    switch (ending)
    {
        case Ending::completed:
            return Reason::none;
        case Ending::unusableFile:
            // The broadest file reason; the finer ones come from reasonOf for the reader's
            // problem.
            return Reason::fileUnreadable;
        case Ending::refusedImage:
            return Reason::notSysex;
        case Ending::noOutput:
            return Reason::notListed;
        case Ending::outputBusy:
            return Reason::outputBusy;
        case Ending::outputNotOpened:
            return Reason::openFailed;
        case Ending::sendFailed:
            return Reason::deviceError;
        case Ending::usageError:
            return Reason::usage;
        case Ending::displayLost:
            return Reason::displayLost;
        case Ending::closed:
            // closed breaks here and gets quit, the same reason a stopped upload gets.
            break;
    }

    return Reason::quit;
}

UpdateAttempt::Ending UpdateAttempt::endingOf (OpenProblem problem) noexcept
{
    switch (problem)
    {
        case OpenProblem::busy:
            return Ending::outputBusy;
        case OpenProblem::failed:
            return Ending::outputNotOpened;
        case OpenProblem::gone:
        // gone and none break to noOutput, so an output that vanished before its open ends as
        // noOutput with reason outputGone.
        case OpenProblem::none:
            break;
    }

    return Ending::noOutput;
}

ExitStatus UpdateAttempt::statusOf (Ending ending) noexcept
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
        case Ending::closed:
            // Every ending but completed (success) and closed has a status of the same name;
            // closed falls back to closedBeforeCompletion.
            break;
    }

    return ExitStatus::closedBeforeCompletion;
}
