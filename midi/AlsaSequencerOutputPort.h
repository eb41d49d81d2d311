#pragma once

#include "midi/MidiOutputPort.h"
#include "midi/OpenResult.h"

#include <juce_core/juce_core.h>

/** An output to a port of the ALSA sequencer that is not a sound card's MIDI
    port (Linux only): another program's port, or Midi Through.

    JUCE's MidiOutput sends there too, but passes on no error: a send the
    sequencer refuses, or one it cannot take because the receiver's queue is
    full, is lost while the upload goes on. Here each message goes to the
    port as one event from a client of the program's own; a full queue is
    waited for (the receiver pushes back), and anything else the sequencer
    answers fails the send.

    A send gives up, and returns false, when the sequencer reports an error,
    when the receiver takes nothing for the stall limit, or when the sending
    juce::Thread is asked to exit.
*/
class AlsaSequencerOutputPort : public MidiOutputPort
{
public:
    /** Longest time a send waits for the receiver to take a message. */
    static constexpr int defaultStallLimitMs = 10000;

    /** Opens a client that sends to the port with this JUCE identifier
        ("client-port"); gone when the sequencer does not have it, failed
        when the port takes no data or the sequencer cannot be opened. */
    static OpenResult open (const juce::String& juceIdentifier, int stallLimitMs = defaultStallLimitMs);

    ~AlsaSequencerOutputPort() override;

    bool sendMessageNow (const juce::uint8* data, int numBytes) override;

private:
    struct Connection;

    AlsaSequencerOutputPort (std::unique_ptr<Connection> connection, int stallLimitMs);

    /** Waits a little for room in the receiver's queue; false when the
        send must be given up. */
    bool waitForRoom (juce::uint32 startedMs);

    std::unique_ptr<Connection> connection;
    const int stallLimitMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaSequencerOutputPort)
};
