#pragma once

#include "midi/MidiPortDirectory.h"

/** The real MIDI service, asked through the system's own calls: on Linux the
    ALSA sequencer's ports (AlsaSequencerPortResolver), of which a sound
    card's MIDI port is written to its ALSA rawmidi device
    (AlsaRawMidiOutputPort), never through the sequencer, and every other
    port through a sequencer client of the program's own
    (AlsaSequencerOutputPort); on Windows WinMM's devices (WinMmDeviceList,
    WinMmMidiOutputPort).

    Every call asks the system afresh through handles of its own and keeps
    nothing between calls, so the list may be taken on any thread while the
    message thread opens a port. */
class JuceMidiPortDirectory : public MidiPortDirectory
{
public:
    JuceMidiPortDirectory();

    juce::Array<juce::MidiDeviceInfo> scanOutputs() override;
    OpenResult openOutput (const juce::MidiDeviceInfo& device) override;

    /** On Linux, whether the ALSA sequencer can be opened; Windows' MIDI
        functions always answer. */
    juce::String findServiceProblem() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceMidiPortDirectory)
};
