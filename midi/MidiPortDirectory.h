#pragma once

#include "midi/OpenResult.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** The operating system's MIDI output ports, as the link needs them: the
    current list, and a way to open one of its entries.

    This is the one seam between the program and the MIDI service, so tests
    can run the link against a recording fake on machines without MIDI.
*/
class MidiPortDirectory
{
public:
    virtual ~MidiPortDirectory() = default;

    /** The output ports as the system lists them now, in its order. Called
        on the link's scanning thread (OutputListScanner), never on the
        message thread, whenever the link looks for ports that came or went;
        it may take as long as the service takes, while openOutput runs on
        the message thread. Only one scan runs at a time, but one that the
        service never answers may outlive the link that asked. */
    virtual juce::Array<juce::MidiDeviceInfo> scanOutputs() = 0;

    /** Opens this entry of an earlier scan, on the link's opening thread
        (MidiPortOpener), never on the message thread, perhaps while a scan
        runs; the port is used and closed on other threads. Fails with
        OpenProblem::gone when the port is no longer there; never opens
        another port instead. */
    virtual OpenResult openOutput (const juce::MidiDeviceInfo& device) = 0;

    /** Empty when the MIDI service answers; otherwise why it cannot be
        asked, in words for the user. The system's list is just empty when
        the service cannot be reached, which nobody may take for "nothing
        connected". Called on the scanning thread right before each
        scanOutputs (which is skipped when this finds a problem). */
    virtual juce::String findServiceProblem() { return {}; }

    /** From now on calls changed on the message thread whenever the list
        may have changed (a port came, went or was renamed, the service
        became reachable), until called again with an empty function; true
        when the directory can tell that, and the link then asks for the list
        only when it is told. Called on the message thread. */
    virtual bool followChanges (std::function<void()> changed)
    {
        juce::ignoreUnused (changed);
        return false;
    }
};
