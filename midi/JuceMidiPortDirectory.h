#pragma once

#include "midi/MidiPortDirectory.h"

/** The real MIDI service: the output list is JUCE's. On Linux a sound card's
    MIDI port is written to its ALSA rawmidi device (AlsaRawMidiOutputPort),
    never through the sequencer, and every other port through a sequencer
    client of the program's own (AlsaSequencerOutputPort); on Windows ports
    are WinMM's (WinMmMidiOutputPort); elsewhere JUCE's MidiOutput. */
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
