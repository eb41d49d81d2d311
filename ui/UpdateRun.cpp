#include "ui/UpdateRun.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

using Ending = UpdateAttempt::Ending;

namespace
{
UpdateRun* currentRun = nullptr;

UpdateAttempt unusableFileAttempt (const juce::String& filePath, const UpdateRun::Output& output)
{
    UpdateAttempt attempt;
    attempt.ending = Ending::unusableFile;
    attempt.filePath = filePath;
    attempt.outputNumber = output.number;
    attempt.outputName = output.name;
    attempt.midiPath = output.path;
    return attempt;
}
} // namespace

UpdateRun::QuitRequest UpdateRun::askApplicationToQuit()
{
    return []
    {
        if (auto* application = juce::JUCEApplicationBase::getInstance())
            application->systemRequestedQuit();
    };
}

UpdateRun::UpdateRun (bool autoUpdateMode, OutcomeLine::Sink printLineFunction, ChosenOutput chosenOutputFunction,
                      QuitRequest requestQuitFunction, int automaticOutputNumber, const juce::String& automaticFilePath)
    : autoUpdate (autoUpdateMode), printLine (std::move (printLineFunction)),
      chosenOutput (std::move (chosenOutputFunction)), requestQuit (std::move (requestQuitFunction))
{
    // The window that chooses the output is not there yet, and must not be
    // asked: the display may go, or a signal come, while it is made.
    if (autoUpdate)
    {
        awaitedStart = describe (Output { automaticOutputNumber, {}, {} });
        awaitedStart->filePath = automaticFilePath;
    }

    currentRun = this;
}

UpdateRun::~UpdateRun()
{
    // The worker may be gone already: its owner ends the run first.
    jassert (! isUploadRunning());

    if (currentRun == this)
        currentRun = nullptr;
}

UpdateRun* UpdateRun::current() noexcept { return currentRun; }

void UpdateRun::setImage (const FirmwareImage& newImage)
{
    jassert (! isUploadRunning());
    image = &newImage;
    imageSha256.clear();

    // What a run that ends before its start would record names the image.
    if (awaitedStart.has_value() && awaitedStart->ending == Ending::closed)
        awaitStart (Output { awaitedStart->outputNumber, {}, {} });
}

void UpdateRun::fileUnusable (const juce::String& filePath, const Output& output)
{
    record (unusableFileAttempt (filePath, output));
    quitIfUnattended();
}

void UpdateRun::awaitStart (const Output& output, const juce::String& unusableFilePath)
{
    if (unusableFilePath.isNotEmpty())
    {
        awaitedStart = unusableFileAttempt (unusableFilePath, output);
        return;
    }

    awaitedStart = describe (output);
    awaitedStart->ending = Ending::closed;
}

UpdateAttempt UpdateRun::notStarted (OpenProblem problem, std::optional<Output> output)
{
    return notStarted (endingOf (problem), output);
}

UpdateAttempt UpdateRun::notStarted (Ending ending, std::optional<Output> output)
{
    auto attempt = describe (output);
    attempt.ending = ending;
    record (attempt);
    quitIfUnattended();
    return attempt;
}

void UpdateRun::quitIfUnattended()
{
    if (autoUpdate && unattended)
        requestQuit();
}

bool UpdateRun::startUpload (BasicSysexProtocolClass& protocol)
{
    jassert (! isUploadRunning());

    // Not one message may go out after a quit was asked: the start and a
    // signal can come in the same turn of the message loop.
    if (! isStopping() && quitPending != nullptr)
        quitPending();

    if (isStopping())
        return false;

    runningAttempt = describe();
    worker = &protocol;
    protocol.start();
    return true;
}

bool UpdateRun::takeUploadEnd()
{
    if (! isUploadRunning() || ! worker->hasUploadEnded())
        return false;

    const auto ending = decideUploadEnd();

    if (ending == Ending::completed && autoUpdate)
        requestQuit();
    else
        quitIfUnattended();

    return true;
}

void UpdateRun::stopUpload()
{
    const auto nowMs = juce::Time::getMillisecondCounter();

    if (! stopDeadlineMs.has_value())
        stopDeadlineMs = nowMs + (juce::uint32) BasicSysexProtocolClass::stopTimeoutMs;

    if (! isUploadRunning())
        return;

    worker->signalThreadShouldExit();
    const auto leftMs = (int) (*stopDeadlineMs - nowMs);
    worker->waitForThreadToExit (juce::jmax (0, leftMs));
}

ExitStatus UpdateRun::end()
{
    if (isUploadRunning())
    {
        // Quit without the close button, or a worker the close did not stop
        // in time: it must not go on sending while the program goes away.
        stopUpload();
        workerLeftBehind = worker->isThreadRunning();
        decideUploadEnd();
    }
    else if (awaitedStart.has_value())
    {
        // Closed, or asked to quit, before the MIDI service gave its list.
        const auto attempt = *awaitedStart;
        record (attempt);
    }

    return autoUpdate ? getExitStatus() : ExitStatus::success;
}

ExitStatus UpdateRun::endOnLostDisplay()
{
    UpdateAttempt attempt;

    if (isUploadRunning())
    {
        stopUpload();
        workerLeftBehind = worker->isThreadRunning();
        attempt = runningAttempt;
        attempt.messagesSent = worker->getMessagesSent();
        attempt.bytesSent = worker->getBytesSent();
        worker = nullptr;
    }
    else if (awaitedStart.has_value())
    {
        attempt = *awaitedStart;
    }
    else
    {
        // No line is printed for a person's window, which may still be
        // being made: its output list must not be asked.
        attempt = autoUpdate ? describe() : UpdateAttempt();
    }

    attempt.ending = Ending::displayLost;
    record (attempt);
    return ExitStatus::displayLost;
}

ExitStatus UpdateRun::endCurrentOnLostDisplay()
{
    return currentRun != nullptr ? currentRun->endOnLostDisplay() : ExitStatus::displayLost;
}

Ending UpdateRun::decideUploadEnd()
{
    worker->endUpload (UploadOutcome::stopped, BasicSysexProtocolClass::stoppedText);

    auto attempt = runningAttempt;
    attempt.ending = endingOf (worker->getUploadOutcome());
    attempt.messagesSent = worker->getMessagesSent();
    attempt.bytesSent = worker->getBytesSent();
    worker = nullptr;
    record (attempt);

    if (onUploadEnd != nullptr)
        onUploadEnd();

    return attempt.ending;
}

UpdateAttempt UpdateRun::describe (std::optional<Output> output)
{
    UpdateAttempt attempt;

    if (image != nullptr)
    {
        // Hashed once: an image does not change once it is in use.
        if (imageSha256.isEmpty())
            imageSha256 = juce::SHA256 (image->data, (size_t) image->size).toHexString();

        attempt.imageName = image->getName();
        attempt.imageVersion = image->getVersion();
        attempt.imageRevision = image->revision;
        attempt.imageSize = image->size;
        attempt.imageSha256 = imageSha256;
        attempt.filePath = image->filePath;
    }

    const auto where = output.has_value() ? *output : chosenOutput();
    attempt.outputNumber = where.number;
    attempt.outputName = where.name;
    attempt.midiPath = where.path;
    return attempt;
}

void UpdateRun::record (const UpdateAttempt& attempt)
{
    awaitedStart.reset();
    lastAttempt = attempt;
    ++attemptCount;

    if (autoUpdate)
        printLine (OutcomeLine::format (attempt));
}

ExitStatus UpdateRun::getExitStatus() const noexcept
{
    return lastAttempt.has_value() ? statusOf (lastAttempt->ending) : ExitStatus::closedBeforeCompletion;
}

juce::String UpdateRun::lineWithoutRun (Ending ending, const juce::String& filePath, int outputNumber)
{
    UpdateAttempt attempt;
    attempt.ending = ending;
    attempt.filePath = filePath;
    attempt.outputNumber = outputNumber;
    return OutcomeLine::format (attempt);
}

ExitStatus UpdateRun::secondStartStatus (bool autoUpdateMode) noexcept
{
    // A person is told on stderr; a script must learn that nothing was done.
    return autoUpdateMode ? ExitStatus::alreadyRunning : ExitStatus::success;
}

Ending UpdateRun::endingOf (UploadOutcome outcome) noexcept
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
        case UploadOutcome::sendFailed:
            return Ending::sendFailed;
        case UploadOutcome::stopped:
        case UploadOutcome::none:
            break;
    }

    // An upload without an ending of its own is one the program cut short.
    return Ending::closed;
}

Ending UpdateRun::endingOf (OpenProblem problem) noexcept
{
    switch (problem)
    {
        case OpenProblem::busy:
            return Ending::outputBusy;
        case OpenProblem::failed:
            return Ending::outputNotOpened;
        case OpenProblem::gone:
        case OpenProblem::none:
            break;
    }

    return Ending::noOutput;
}

ExitStatus UpdateRun::statusOf (Ending ending) noexcept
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
            break;
    }

    return ExitStatus::closedBeforeCompletion;
}
