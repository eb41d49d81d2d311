#include "midi/WinMmMidiOutputPort.h"

WinMmMidiOutputPort::WinMmMidiOutputPort (std::unique_ptr<WinMmOutputDevice> deviceToUse, int stallLimit)
    : device (std::move (deviceToUse)), stallLimitMs (stallLimit)
{
    jassert (device != nullptr);
}

OpenResult WinMmMidiOutputPort::open (const DeviceOpener& openDevice, const std::function<void (int)>& wait)
{
    OpenProblem problem = OpenProblem::none;
    juce::String detail;

    for (int attempt = 1;; ++attempt)
    {
        if (auto device = openDevice (problem, detail))
        {
            OpenResult result;
            result.port = std::make_unique<WinMmMidiOutputPort> (std::move (device));
            return result;
        }

        // An automatic update closes its port and opens it again within
        // milliseconds, and a driver may still be letting go of the device
        // it just closed: only the last of several refusals says that
        // another program holds it.
        if (problem != OpenProblem::busy || attempt >= openTries)
            return OpenResult::failure (problem, detail);

        wait (busyRetryDelayMs);
    }
}

bool WinMmMidiOutputPort::sendMessageNow (const juce::uint8* data, int numBytes)
{
    if (numBytes <= 0)
        return true;

    if (deviceHoldsBuffer || juce::Thread::currentThreadShouldExit())
        return false;

    const auto calledMs = juce::Time::getMillisecondCounter();

    if (const auto error = device->startMessage (data, numBytes); error != 0)
    {
        noteProblem (problemOf (error, (int) (juce::Time::getMillisecondCounter() - calledMs)));
        // Nothing was queued: there is nothing to wait for or call back.
        // Windows 11's MIDI service fails so when the pedal stopped taking
        // data, having waited itself, and then fails every later call at
        // once. A header the driver still holds must come back before
        // another message may go.
        finish();
        return false;
    }

    markHandOff();
    const auto startMs = juce::Time::getMillisecondCounter();

    while (! device->messageDone())
    {
        if (juce::Thread::currentThreadShouldExit()
            || juce::Time::getMillisecondCounter() - startMs >= (juce::uint32) stallLimitMs)
        {
            noteProblem (SendProblem::receiverStalled);
            giveUp();
            return false;
        }

        device->waitForDone (pollIntervalMs);
    }

    return finish();
}

SendProblem WinMmMidiOutputPort::problemOf (int error, int tookMs) noexcept
{
    // MMSYSERR_BADDEVICEID, MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER: WinMM's
    // numbers, which every Windows keeps.
    if (error == 2 || error == 5 || error == 6)
        return SendProblem::portGone;

    // Only a service that waited for the device itself fails this late.
    if (tookMs >= serviceTimeOutMs)
        return SendProblem::serviceTimedOut;

    return SendProblem::refused;
}

void WinMmMidiOutputPort::giveUp()
{
    // A reset returns the queued message at once, marked done; what the
    // driver had not sent of it is not sent.
    device->reset();

    const auto startMs = juce::Time::getMillisecondCounter();

    while (! device->messageDone() && juce::Time::getMillisecondCounter() - startMs < (juce::uint32) letGoLimitMs)
        device->waitForDone (pollIntervalMs);

    finish();
}

bool WinMmMidiOutputPort::finish()
{
    // A driver may mark a message done a moment before it lets go of it.
    const auto startMs = juce::Time::getMillisecondCounter();

    for (;;)
    {
        switch (device->finishMessage())
        {
            case WinMmOutputDevice::FinishResult::finished:
                return true;

            case WinMmOutputDevice::FinishResult::failed:
                deviceHoldsBuffer = true;
                return false;

            case WinMmOutputDevice::FinishResult::stillPlaying:
                break;
        }

        if (juce::Time::getMillisecondCounter() - startMs >= (juce::uint32) letGoLimitMs)
        {
            deviceHoldsBuffer = true;
            return false;
        }

        device->waitForDone (2);
    }
}
