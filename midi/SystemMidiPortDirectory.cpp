#include "midi/SystemMidiPortDirectory.h"

#include "midi/MidiStack.h"

#if JUCE_WINDOWS
    #include "midi/WinMmDeviceList.h"
    #include "midi/WinMmMidiOutputPort.h"
    #include "midi/WinMmSystemOutputDevice.h"
#endif

#if JUCE_LINUX
    #include "midi/AlsaRawMidiDevice.h"
    #include "midi/AlsaRawMidiOutputPort.h"
    #include "midi/AlsaSequencerOutputPort.h"

    #include <alsa/asoundlib.h>
#endif

namespace
{
OpenResult reachedBy (OpenResult result, const juce::String& path)
{
    result.path = path;
    return result;
}

#if JUCE_LINUX
void dropAlsaLibMessage (const char*, int, const char*, int, const char*, ...) {}

OpenResult openRawMidi (const AlsaSequencerPortResolver::RawMidiAddress& address)
{
    int error = 0;
    auto device = AlsaRawMidiDevice::open (AlsaSequencerPortResolver::deviceName (address), error);

    if (device == nullptr)
        return OpenResult::failure (OpenResult::problemOfErrno (error), juce::String::fromUTF8 (snd_strerror (error)));

    OpenResult result;
    result.port = std::make_unique<AlsaRawMidiOutputPort> (std::move (device));
    return result;
}
#endif

#if JUCE_WINDOWS
OpenResult openWinMm (const juce::String& identifier)
{
    return WinMmMidiOutputPort::open (
        [&identifier] (OpenProblem& problem, juce::String& detail) -> std::unique_ptr<WinMmOutputDevice>
        {
            // The device at the listed number is asked again, at every try:
            // numbers shift when devices come and go, and a device that went
            // must not be replaced by the one that took its number.
            const auto deviceId = WinMmDeviceList::deviceIdOf (identifier, WinMmDeviceList::currentOutput);

            if (! deviceId.has_value())
            {
                problem = OpenProblem::gone;
                detail = {};
                return nullptr;
            }

            return WinMmSystemOutputDevice::open (*deviceId, problem, detail);
        });
}
#endif
} // namespace

SystemMidiPortDirectory::SystemMidiPortDirectory()
{
#if JUCE_LINUX
    // Without a sequencer alsa-lib prints a line on stderr at every attempt
    // to open it, and each refresh of the output list makes one, forever.
    // The program says once what is missing, and turns the error code of
    // every alsa-lib call it makes into words of its own, so alsa-lib's
    // messages are only noise. Its handler is process-wide: set when the first
    // directory is made, it is in place before the first alsa-lib call of
    // the window, of --list-outputs and of every test on the real service.
    [[maybe_unused]] static const int handlerSet = snd_lib_error_set_handler (&dropAlsaLibMessage);
#endif
}

juce::Array<juce::MidiDeviceInfo> SystemMidiPortDirectory::scanOutputs()
{
#if JUCE_LINUX
    return AlsaSequencerPortResolver::listed (currentOutputs());
#elif JUCE_WINDOWS
    return WinMmDeviceList::listed (WinMmDeviceList::currentOutputs());
#endif
}

bool SystemMidiPortDirectory::followChanges (std::function<void()> changed)
{
#if JUCE_LINUX
    // Made and dropped here, on the message thread, where the watch's retries
    // and word of changes run; a scan that reads through the old one ends
    // first.
    std::unique_ptr<AlsaSequencerWatch> other;

    if (changed)
        other = std::make_unique<AlsaSequencerWatch> (std::move (changed));

    const std::lock_guard<std::mutex> held (watchLock);
    watch.swap (other);
    return true;
#else
    juce::ignoreUnused (changed);
    return false;
#endif
}

#if JUCE_LINUX
std::vector<AlsaSequencerPortResolver::SequencerPort> SystemMidiPortDirectory::currentOutputs()
{
    const std::lock_guard<std::mutex> held (watchLock);
    return watch != nullptr ? watch->currentOutputs() : AlsaSequencerPortResolver::currentOutputs();
}
#endif

juce::String SystemMidiPortDirectory::findServiceProblem()
{
#if JUCE_LINUX
    {
        const std::lock_guard<std::mutex> held (watchLock);

        if (watch != nullptr)
            return watch->getProblem();
    }

    // The same sequencer the ports are listed from; without blocking, so a
    // sequencer that is somehow stuck cannot hold the answer back.
    snd_seq_t* sequencer = nullptr;
    const int error = snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK);

    if (error < 0)
        return "the ALSA sequencer cannot be opened (" + juce::String::fromUTF8 (snd_strerror (error)) + ")";

    snd_seq_close (sequencer);
#endif
    return {};
}

OpenResult SystemMidiPortDirectory::openOutput (const juce::MidiDeviceInfo& device)
{
#if JUCE_LINUX
    // A port that went away since the list was taken must not be replaced by
    // another that has its numbers now.
    const auto port = AlsaSequencerPortResolver::findListed (device.identifier, currentOutputs());

    if (! port.has_value())
        return OpenResult::failure (OpenProblem::gone);

    // Through the sequencer, a sound card's port would be reached by a bridge
    // to the card that drops what its 4 KiB buffer cannot hold and tells
    // nobody. Such a port is written to its rawmidi device instead. When that
    // device cannot be found or opened (someone else holds it), neither is
    // the port: the sequencer would lose data again. Every other port gets the
    // sequencer, through a client of the program's own, which passes on the
    // errors JUCE's MidiOutput keeps to itself.
    using Route = AlsaSequencerPortResolver::Route;
    const auto route = AlsaSequencerPortResolver::findRoute (*port);

    switch (route.kind)
    {
        case Route::Kind::rawMidi:
            return reachedBy (openRawMidi (route.rawMidi), "alsa-rawmidi");
        case Route::Kind::unsafe:
            return reachedBy (OpenResult::failure (OpenProblem::failed, route.reason), "alsa-rawmidi");
        case Route::Kind::sequencer:
            break;
    }

    return reachedBy (AlsaSequencerOutputPort::open (port->address), "alsa-sequencer");
#elif JUCE_WINDOWS
    // JUCE's Windows send cannot be stopped or bounded (see WinMmMidiOutputPort).
    return reachedBy (openWinMm (device.identifier), MidiStack::pathName (MidiStack::current()));
#else
    #error "The updater sends through ports of its own, which exist for Linux and Windows only."
#endif
}
