#include "midi/WinMmSystemOutputDevice.h"

#include <windows.h>

// After windows.h, whose types it uses.
#include <mmsystem.h>

struct WinMmSystemOutputDevice::Native
{
    HMIDIOUT handle = nullptr;
    MIDIHDR header {};
    std::vector<char> bytes;
    bool prepared = false;
    // Accepted by midiOutLongMsg: only then can the driver be sending it.
    bool queued = false;
};

namespace
{
juce::String errorText (MMRESULT error)
{
    WCHAR text[MAXERRORLENGTH] = {};

    if (midiOutGetErrorTextW (error, text, MAXERRORLENGTH) == MMSYSERR_NOERROR && text[0] != 0)
        return juce::String (text);

    return "WinMM error " + juce::String ((int) error);
}
} // namespace

std::unique_ptr<WinMmSystemOutputDevice> WinMmSystemOutputDevice::open (unsigned int deviceId, OpenProblem& problem,
                                                                        juce::String& detail)
{
    auto native = std::make_unique<Native>();

    // No callback: the header's done flag is read instead. A callback runs
    // inside midiOutLongMsg where the driver completes a message at once
    // (Wine's does), and the pause is measured from that call's return: an
    // event set there costs Wine a round trip to its server every message.
    const auto result = midiOutOpen (&native->handle, deviceId, 0, 0, CALLBACK_NULL);

    if (result != MMSYSERR_NOERROR)
    {
        problem = result == MMSYSERR_ALLOCATED                                      ? OpenProblem::busy
                  : (result == MMSYSERR_BADDEVICEID || result == MMSYSERR_NODRIVER) ? OpenProblem::gone
                                                                                    : OpenProblem::failed;
        detail = errorText (result);
        return nullptr;
    }

    problem = OpenProblem::none;
    return std::unique_ptr<WinMmSystemOutputDevice> (new WinMmSystemOutputDevice (std::move (native)));
}

WinMmSystemOutputDevice::WinMmSystemOutputDevice (std::unique_ptr<Native> nativeToUse)
    : native (std::move (nativeToUse))
{
}

WinMmSystemOutputDevice::~WinMmSystemOutputDevice()
{
    // A reset is only for a message still queued: it also sends "all sound
    // off" and "sustain off" on all 16 channels (Wine does; Windows sends
    // note-offs), bytes a pedal in update mode has no use for. A header kept
    // after midiOutLongMsg failed is not queued: on Windows 11's MIDI service
    // that failure is a chunk the pedal did not take, and a reset there would
    // only hand those bytes to a pedal that is not reading.
    if (native->queued && ! messageDone())
        midiOutReset (native->handle);

    for (int attempt = 0; native->prepared && attempt < 50; ++attempt)
        if (finishMessage() == FinishResult::stillPlaying)
            Sleep (2);

    const bool closed = midiOutClose (native->handle) == MMSYSERR_NOERROR;

    // A driver that still holds the message could write to its header later:
    // it stays allocated for the rest of the process.
    if (native->prepared || ! closed)
    {
        auto* kept = native.release();
        juce::ignoreUnused (kept);
    }
}

int WinMmSystemOutputDevice::startMessage (const juce::uint8* data, int numBytes)
{
    // The driver still has the last message: its header must not be touched.
    if (native->prepared)
        return (int) MMSYSERR_ERROR;

    native->bytes.assign (data, data + numBytes);
    native->header = {};
    native->header.lpData = native->bytes.data();
    native->header.dwBufferLength = (DWORD) numBytes;
    native->header.dwBytesRecorded = (DWORD) numBytes;

    if (const auto result = midiOutPrepareHeader (native->handle, &native->header, sizeof (MIDIHDR));
        result != MMSYSERR_NOERROR)
        return (int) result;

    native->prepared = true;

    if (const auto result = midiOutLongMsg (native->handle, &native->header, sizeof (MIDIHDR));
        result != MMSYSERR_NOERROR)
    {
        // Windows 11's MIDI service returns a time-out without MHDR_DONE.
        // Should a driver then refuse to let go of the header, it stays
        // prepared, never reused or freed, until finishMessage gets it back.
        finishMessage();
        return (int) result;
    }

    native->queued = true;
    return 0;
}

bool WinMmSystemOutputDevice::messageDone()
{
    // The driver sets the flag on a thread of its own.
    return (static_cast<volatile DWORD&> (native->header.dwFlags) & MHDR_DONE) != 0;
}

void WinMmSystemOutputDevice::waitForDone (int timeoutMs)
{
    // In steps of the system timer (1 ms: JUCE asks for that resolution).
    const auto startMs = juce::Time::getMillisecondCounter();

    while (! messageDone() && (int) (juce::Time::getMillisecondCounter() - startMs) < timeoutMs)
        Sleep (1);
}

void WinMmSystemOutputDevice::reset() { midiOutReset (native->handle); }

WinMmOutputDevice::FinishResult WinMmSystemOutputDevice::finishMessage()
{
    if (! native->prepared)
        return FinishResult::finished;

    const auto result = midiOutUnprepareHeader (native->handle, &native->header, sizeof (MIDIHDR));

    if (result == MMSYSERR_NOERROR)
    {
        native->prepared = false;
        native->queued = false;
        return FinishResult::finished;
    }

    return result == MIDIERR_STILLPLAYING ? FinishResult::stillPlaying : FinishResult::failed;
}
