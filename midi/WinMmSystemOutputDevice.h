#pragma once

#include "midi/OpenResult.h"
#include "midi/WinMmOutputDevice.h"

#include <memory>
#include <vector>

/** A WinMM MIDI output device opened for WinMmMidiOutputPort (Windows only).

    Opened without a callback: a send reads the header's done flag, in steps
    of the 1 ms system timer. A driver that completes a message at once (Wine
    does) makes its callback inside midiOutLongMsg, from whose return the
    next pause runs. Windows 11's MIDI service sends the message inside
    midiOutLongMsg and marks it done before returning, so the pause holds
    there too. A stop request cannot cut that call short: it fails at most
    4 s after the pedal stops taking data, and a call held longer by a hung
    service is left to its thread (UpdateRun::leftWorkerBehind).
    Closing resets the device first when a message is still queued, which
    returns it. */
class WinMmSystemOutputDevice : public WinMmOutputDevice
{
public:
    /** Opens WinMM output device deviceId, asking once; null when WinMM
        refused, with problem and detail saying why (busy: MMSYSERR_ALLOCATED,
        another program has it or its driver has not yet let go of it; gone: no
        such device any more). */
    static std::unique_ptr<WinMmSystemOutputDevice> open (unsigned int deviceId, OpenProblem& problem,
                                                          juce::String& detail);

    ~WinMmSystemOutputDevice() override;

    int startMessage (const juce::uint8* data, int numBytes) override;
    bool messageDone() override;
    void waitForDone (int timeoutMs) override;
    void reset() override;
    FinishResult finishMessage() override;

private:
    struct Native;

    explicit WinMmSystemOutputDevice (std::unique_ptr<Native> native);

    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinMmSystemOutputDevice)
};
