#include "protocol/BasicSysexProtocolClass.h"

#include "protocol/SysexImageCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <thread>

#if JUCE_LINUX
    #include <sys/prctl.h>
#endif

const char* const BasicSysexProtocolClass::uploadingText = "Uploading firmware";
const char* const BasicSysexProtocolClass::completedText = "Update completed";
const char* const BasicSysexProtocolClass::noOutputText = "No output device is open, nothing was sent";
const char* const BasicSysexProtocolClass::outputClosedText = "Update failed: the output was closed during the update";
const char* const BasicSysexProtocolClass::sendFailedText = "Update failed: the pedal stopped taking data";
const char* const BasicSysexProtocolClass::stoppedText = "Update stopped: the updater was closed before it completed";

juce::String BasicSysexProtocolClass::sendFailedTextFor (SendProblem problem)
{
    switch (problem)
    {
        case SendProblem::receiverStalled:
            return sendFailedText;
        case SendProblem::tooLarge:
            return "Update failed: a message of the firmware is larger than this MIDI output can ever take";
        case SendProblem::refused:
            return "Update failed: the MIDI service refused a message";
        case SendProblem::portGone:
            return "Update failed: the pedal's MIDI output went away";
        case SendProblem::serviceTimedOut:
            return "Update failed: the MIDI service timed out sending to the pedal";
        case SendProblem::none:
        case SendProblem::deviceError:
            break;
    }

    return "Update failed: the MIDI output reported an error";
}

juce::String BasicSysexProtocolClass::invalidImageText (const juce::String& problem)
{
    return "Invalid firmware file, nothing was sent (" + problem + ")";
}

BasicSysexProtocolClass::BasicSysexProtocolClass (InterfaceBaseClass* linkToUse, FirmwareImage* imageToUse)
    : ProtocolBaseClass (linkToUse, imageToUse)
{
}

BasicSysexProtocolClass::~BasicSysexProtocolClass() { stopThread (-1); }

void BasicSysexProtocolClass::start()
{
    // A worker that has published its end only has to return: the next
    // upload must not be lost in that moment.
    if (hasUploadEnded())
        waitForThreadToExit (stopTimeoutMs);

    // One upload at a time: whoever starts one waits for its end first.
    jassert (! isThreadRunning());

    if (isThreadRunning())
        return;

    messagesSent = 0;
    bytesSent = 0;
    sendProblem = SendProblem::none;
    beginUpload();
    startThread();
}

void BasicSysexProtocolClass::run()
{
    const auto* const imageStart = image->data;
    const auto total = (juce::uint64) juce::jmax ((juce::int64) 0, image->size);
    const auto* const imageEnd = imageStart + total;

    readPosition = imageStart;
    const auto startedMs = juce::Time::getMillisecondCounterHiRes();

#if JUCE_LINUX
    // Linux may let a sleep run up to 50 us long to batch wake-ups; over 494
    // pauses that adds up, and the pauses are what the upload's length is made of.
    prctl (PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
#endif

    const auto imageCheck = SysexImageCheck::check (imageStart, total);

    if (! imageCheck.valid)
    {
        endWithoutCompletion (UploadOutcome::invalidImage, invalidImageText (imageCheck.problem));
        return;
    }

    setStatusText (uploadingText);

    juce::uint64 bytesDone = 0;
    const auto* messageStart = readPosition;
    double localProgress = 0.0;

    // When the next message may start at the earliest.
    double nextSendAllowedMs = 0.0;
    double progressPublishedMs = 0.0;

    while (localProgress != 1.0)
    {
        if (threadShouldExit())
            return stopHere();

        // Keeps the user from changing the port while a message is under way.
        // The first message always waits for the message thread: a port chosen
        // just before the start (an automatic update) is opened there first.
        // After that the lock is taken only when something enabled the link
        // again: it waits for whatever the message thread is doing (a repaint
        // under Wine takes tens of milliseconds), and every message paid that.
        if (! disableLink (bytesDone == 0))
            return stopHere();

        // Bytes sent nowhere must not end in "Update completed".
        const bool outputOpen = link->isReady();

        if (! outputOpen)
        {
            if (bytesDone == 0)
                endWithoutCompletion (UploadOutcome::noOutput, noOutputText);
            else
                endWithoutCompletion (UploadOutcome::outputClosed, outputClosedText);

            return;
        }

        // The image check guarantees an F0 here and an F7 before the end.
        juce::uint32 length = 0;

        while (readPosition < imageEnd)
        {
            ++length;

            if (*readPosition++ == 0xF7)
                break;
        }

        // The whole pause between two messages is this one wait, taken once
        // the link is checked and the message found, so that work lies
        // inside it. Every wake-up from a sleep comes late by the system's
        // timer latency: a pause made of several sleeps pays it each time.
        waitUntil (nextSendAllowedMs);

        if (threadShouldExit())
            return stopHere();

        // Enabled again during the pause: rare, and put right before the send.
        if (! disableLink (false))
            return stopHere();

        if (link->sendMessage (messageStart, (int) length) != InterfaceBaseClass::sendOk)
        {
            // A send that was cut short by a stop request is no device fault.
            if (threadShouldExit())
                return stopHere();

            sendProblem = link->getLastSendProblem();
            endWithoutCompletion (UploadOutcome::sendFailed, sendFailedTextFor (sendProblem));
            return;
        }

        ++messagesSent;
        bytesSent += length;

        if (onMessageSent != nullptr)
            onMessageSent (messagesSent, bytesSent);

        // Paced from the moment the device took the message's first bytes, not
        // from the stamp before the call: a thread held up between the stamp
        // and the hand-off would otherwise give the device the next message
        // early by that much. A link that does not tell is taken to have
        // handed it over by now, which is later still.
        const auto handOffMs = link->getLastHandOffMs();
        const auto pacedFromMs = handOffMs > 0.0 ? handOffMs : juce::Time::getMillisecondCounterHiRes();

        if (onHandOff != nullptr)
            onHandOff (messagesSent.load(), length, pacedFromMs, pacedFromMs - startedMs);

        nextSendAllowedMs = pacedFromMs + pacingMs;

        // The last message has its pause too before the upload is reported
        // done; a stop request may end it early, but by then every byte has
        // been handed over, and the upload has completed all the same.
        if (readPosition == imageEnd)
            waitUntil (nextSendAllowedMs);

        bytesDone += length;
        messageStart = readPosition;
        localProgress = (double) bytesDone / (double) total;

        // Each value published repaints the window, and under an emulated
        // CPU (make bench-vm) a repaint outlasts a pause: a message whose
        // time falls into one goes out late. One value a percent kept the
        // window busy at half the messages' times; a few a second move the
        // bar as well.
        if (localProgress == 1.0 || pacedFromMs - progressPublishedMs >= progressIntervalMs)
        {
            progressPublishedMs = pacedFromMs;
            setProgress (localProgress);
        }
    }

    readPosition = imageStart;

    // No stop request is looked at from the last handover on: it would call
    // an upload that reached the pedal whole "closed". A stop only keeps the
    // worker from giving the link back, which whoever stopped it does.
    setLinkEnabled (true);
    endUpload (UploadOutcome::completed, completedText);
}

void BasicSysexProtocolClass::waitUntil (double deadlineMs)
{
    for (;;)
    {
        const auto remainingMs = deadlineMs - juce::Time::getMillisecondCounterHiRes();

        if (remainingMs <= 0.0 || threadShouldExit())
            return;

        // Windows' sleep stops short of the deadline and yields the rest;
        // a pause must never end early.
        sleepAtMost (remainingMs);
    }
}

void BasicSysexProtocolClass::sleepAtMost (double ms)
{
#if JUCE_WINDOWS
    // Windows sleeps in whole milliseconds and may add one: it sleeps to
    // within 2 ms of the deadline, and yields the rest.
    if (ms > 2.0)
        juce::Thread::sleep ((int) (ms - 1.0));
    else
        juce::Thread::yield();
#else
    std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (ms * 1000.0) + 1));
#endif
}

bool BasicSysexProtocolClass::disableLink (bool evenIfDisabled)
{
    if (! evenIfDisabled && ! link->isEnabledOnAnyThread())
        return true;

    const juce::MessageManagerLock mml (this);

    if (! mml.lockWasGained())
        return false;

    link->setEnabled (false);
    return true;
}

void BasicSysexProtocolClass::endWithoutCompletion (UploadOutcome howItEnded, const juce::String& status)
{
    // The bar keeps the percentage reached: how far the pedal got is what
    // the user needs to judge the failure; the next start sets it to 0.
    readPosition = image->data;

    publishProgressReached();
    setLinkEnabled (true);
    endUpload (howItEnded, status);
}

void BasicSysexProtocolClass::stopHere()
{
    publishProgressReached();
    endUpload (UploadOutcome::stopped, stoppedText);
}

void BasicSysexProtocolClass::publishProgressReached()
{
    if (image->size > 0)
        setProgress ((double) bytesSent.load() / (double) image->size);
}

bool BasicSysexProtocolClass::setLinkEnabled (bool shouldBeEnabled)
{
    const juce::MessageManagerLock mml (this);

    if (! mml.lockWasGained())
        return false;

    link->setEnabled (shouldBeEnabled);
    return true;
}
