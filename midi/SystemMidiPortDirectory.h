#pragma once

#include "midi/MidiPortDirectory.h"

#if JUCE_LINUX
    #include "midi/AlsaSequencerPortResolver.h"
    #include "midi/AlsaSequencerWatch.h"

    #include <memory>
    #include <mutex>
    #include <vector>
#endif

/** The real MIDI service, asked through the system's own calls: on Linux the
    ALSA sequencer's ports (AlsaSequencerPortResolver), of which a sound
    card's MIDI port is written to its ALSA rawmidi device
    (AlsaRawMidiOutputPort), never through the sequencer, and every other
    port through a sequencer client of the program's own
    (AlsaSequencerOutputPort); on Windows WinMM's devices (WinMmDeviceList,
    WinMmMidiOutputPort).

    On Linux, while a link follows its changes, the list is read through the
    one sequencer client that follows them (AlsaSequencerWatch); otherwise
    each call asks the system afresh through handles of its own. Either way
    the list may be taken on any thread while another opens a port. */
class SystemMidiPortDirectory : public MidiPortDirectory
{
public:
    SystemMidiPortDirectory();

    juce::Array<juce::MidiDeviceInfo> scanOutputs() override;
    OpenResult openOutput (const juce::MidiDeviceInfo& device) override;

    /** On Linux, whether the ALSA sequencer can be opened; Windows' MIDI
        functions always answer. */
    juce::String findServiceProblem() override;

    /** On Linux through the sequencer's announcements; Windows' devices are
        heard of by the link itself (DeviceChangeWatch). */
    bool followChanges (std::function<void()> changed) override;

private:
#if JUCE_LINUX
    /** The sequencer's outputs now, through the watch's client if there is one. */
    std::vector<AlsaSequencerPortResolver::SequencerPort> currentOutputs();

    // Kept from being dropped while a scan or an open reads through it.
    std::mutex watchLock;
    std::unique_ptr<AlsaSequencerWatch> watch;
#endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemMidiPortDirectory)
};
