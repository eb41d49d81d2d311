#include "run/UpdateRun.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

using Ending = UpdateAttempt::Ending;
using Reason = UpdateAttempt::Reason;

namespace
{
UpdateRun* currentRun = nullptr;

UpdateAttempt unusableFileAttempt (const juce::String& filePath, const UpdateRun::Output& output, Reason reason)
{
    UpdateAttempt attempt;
    attempt.ending = Ending::unusableFile;
    attempt.reason = reason;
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

UpdateRun::UpdateRun (bool autoUpdateMode, OutcomeLine::Sink printLineFunction, QuitRequest requestQuitFunction,
                      int automaticOutputNumber, const juce::String& automaticFilePath)
    : autoUpdate (autoUpdateMode), printLine (std::move (printLineFunction)),
      requestQuit (std::move (requestQuitFunction))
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

void UpdateRun::fileUnusable (const juce::String& filePath, const Output& output, Reason reason)
{
    record (unusableFileAttempt (filePath, output, reason));
    quitIfUnattended();
}

void UpdateRun::awaitStart (const Output& output, const juce::String& unusableFilePath, Reason fileReason)
{
    if (unusableFilePath.isNotEmpty())
    {
        awaitedStart = unusableFileAttempt (unusableFilePath, output, fileReason);
        return;
    }

    awaitedStart = describe (output);
    awaitedStart->ending = Ending::closed;
}

UpdateAttempt UpdateRun::notStarted (OpenProblem problem, const Output& output, Reason reason)
{
    return notStarted (UpdateAttempt::endingOf (problem), output,
                       reason != Reason::none ? reason : UpdateAttempt::reasonOf (problem));
}

UpdateAttempt UpdateRun::notStarted (Ending ending, const Output& output, Reason reason)
{
    auto attempt = describe (output);
    attempt.ending = ending;
    attempt.reason = reason;
    record (attempt);
    quitIfUnattended();
    return attempt;
}

void UpdateRun::quitIfUnattended()
{
    if (autoUpdate && unattended)
        requestQuit();
}

bool UpdateRun::startUpload (BasicSysexProtocolClass& protocol, const Output& output)
{
    jassert (! isUploadRunning());

    // Not one message may go out after a quit was asked: the start and a
    // signal can come in the same turn of the message loop.
    if (! isStopping() && quitPending != nullptr)
        quitPending();

    if (isStopping())
        return false;

    runningAttempt = describe (output);
    worker = &protocol;

    if (log != nullptr)
    {
        const auto& a = runningAttempt;
        log->add ("upload-start",
                  "output=" + juce::String (a.outputNumber) + " output_name=" + OutcomeLine::quoted (a.outputName)
                      + " midi=" + OutcomeLine::midiFieldOf (a) + " image=" + OutcomeLine::quoted (a.imageName)
                      + " size=" + juce::String (a.imageSize) + " sha256=" + a.imageSha256);
        protocol.onHandOff = [target = log] (juce::uint32 number, juce::uint32 length, double atMs, double sinceMs)
        { target->addMessage (number, length, atMs, sinceMs); };
    }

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

        // The process ends without destroying the log around that worker.
        if (workerLeftBehind && log != nullptr)
            log->waitUntilWritten();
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
        attempt.reason = workerLeftBehind ? Reason::sendStuck : Reason::displayLost;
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
        // An automatic update names the output of its last attempt; a
        // person's window prints no line.
        attempt = ! autoUpdate ? UpdateAttempt()
                  : lastAttempt.has_value()
                      ? describe ({ lastAttempt->outputNumber, lastAttempt->outputName, lastAttempt->midiPath })
                      : describe ({});
    }

    attempt.ending = Ending::displayLost;

    if (attempt.reason != Reason::sendStuck)
        attempt.reason = Reason::displayLost;

    record (attempt);

    // The process ends from the display library's last call, destroying nothing.
    if (log != nullptr)
        log->waitUntilWritten();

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
    const auto outcome = worker->getUploadOutcome();
    attempt.ending = UpdateAttempt::endingOf (outcome);
    attempt.reason = workerLeftBehind ? Reason::sendStuck : UpdateAttempt::reasonOf (outcome, worker->getSendProblem());
    attempt.messagesSent = worker->getMessagesSent();
    attempt.bytesSent = worker->getBytesSent();
    worker = nullptr;
    record (attempt);

    if (onUploadEnd != nullptr)
        onUploadEnd (attempt);

    return attempt.ending;
}

UpdateAttempt UpdateRun::describe (const Output& output)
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

    attempt.outputNumber = output.number;
    attempt.outputName = output.name;
    attempt.midiPath = output.path;
    return attempt;
}

void UpdateRun::record (const UpdateAttempt& attempt)
{
    awaitedStart.reset();
    lastAttempt = attempt;
    lastAttempt->reason = OutcomeLine::reasonOf (attempt);
    ++attemptCount;
    const auto line = OutcomeLine::format (*lastAttempt);

    // A person's run prints none, but support reads the same line in the log.
    if (log != nullptr)
        log->add (line);

    if (autoUpdate)
        printLine (line);
}

ExitStatus UpdateRun::getExitStatus() const noexcept
{
    return lastAttempt.has_value() ? UpdateAttempt::statusOf (lastAttempt->ending) : ExitStatus::closedBeforeCompletion;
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
