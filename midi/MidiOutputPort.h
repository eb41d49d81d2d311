#pragma once

#include "midi/SendProblem.h"

#include <juce_core/juce_core.h>

/** One open MIDI output port. Closing it is destroying it. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    /** Sends one complete message (see sendMessageNow) and notes when the
        system took its first bytes: getHandOffMs. */
    bool send (const juce::uint8* data, int numBytes)
    {
        handOffMs = 0.0;
        problem = SendProblem::none;
        const bool sent = sendMessageNow (data, numBytes);

        if (! sent && problem == SendProblem::none)
            problem = SendProblem::deviceError;

        // A port that does not tell is taken to have handed it over by now.
        if (sent && handOffMs == 0.0)
            markHandOff();

        return sent;
    }

    /** Why the last send failed; none when it did not. */
    SendProblem getProblem() const noexcept { return problem; }

    /** When the last send's first bytes were handed to the system, on the
        clock of juce::Time::getMillisecondCounterHiRes: the moment the next
        message is paced from. */
    double getHandOffMs() const noexcept { return handOffMs; }

    /** Sends one complete MIDI message, returning once the port has taken all
        of it. Returns false when the port reported that it could not. */
    virtual bool sendMessageNow (const juce::uint8* data, int numBytes) = 0;

protected:
    /** Called by a port that gives a send up, to say why; a port that does
        not say is taken to have met an error of its device. */
    void noteProblem (SendProblem why) noexcept { problem = why; }

    /** Called by a port right after the call that handed the message's first
        bytes to the system returned. Read from the high-resolution ticks, the
        same clock as getMillisecondCounterHiRes, whose own reads are the
        upload worker's (the USB tests trace them). */
    void markHandOff() noexcept
    {
        handOffMs = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks()) * 1000.0;
    }

private:
    double handOffMs = 0.0;
    SendProblem problem = SendProblem::none;
};
