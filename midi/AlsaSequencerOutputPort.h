#pragma once

#include "midi/AlsaSequencerPortResolver.h"
#include "midi/MidiOutputPort.h"
#include "midi/OpenResult.h"
#include "midi/SequencerDestination.h"

#include <memory>

/** An output to a port of the ALSA sequencer that is not a sound card's MIDI
    port (Linux only): another program's port, or Midi Through.

    JUCE's MidiOutput sends there too, but passes on no error: a send the
    sequencer refuses is lost while the upload goes on. Here each message
    goes to the port as one event from a client of the program's own, and
    only once its receivers' input queues have room for all of it (the
    receiver pushes back). A refusal is never sent again: it has already
    cost the receiver everything it had queued (see SequencerDestination).

    A send gives up, and returns false, when the sequencer refuses the
    message or reports an error, when the receivers make no room for the
    stall limit, when the message could never fit their queues, or when the
    sending juce::Thread is asked to exit.
*/
class AlsaSequencerOutputPort : public MidiOutputPort
{
public:
    /** Longest time a send waits for the receivers to make room. */
    static constexpr int defaultStallLimitMs = 10000;

    /** How often a send that waits for room asks again: nothing tells when
        another client has read. */
    static constexpr int roomPollMs = 1;

    /** Opens a client that sends to the port at this address; gone when the
        sequencer does not have it, failed when the port takes no data or the
        sequencer cannot be opened. */
    static OpenResult open (const AlsaSequencerPortResolver::SequencerAddress& destination,
                            int stallLimitMs = defaultStallLimitMs);

    explicit AlsaSequencerOutputPort (std::unique_ptr<SequencerDestination> destination,
                                      int stallLimitMs = defaultStallLimitMs);

    ~AlsaSequencerOutputPort() override;

    bool sendMessageNow (const juce::uint8* data, int numBytes) override;

    /** The cells of a receiver's input queue that this message takes, as the
        kernel counts them when it copies an event in: one for the event, and
        for a SysEx message one more for every 28 bytes begun (the size of
        an event, in which the kernel chains the bytes). */
    static int cellsFor (const juce::uint8* data, int numBytes) noexcept;

    /** Why a send failed, from the sequencer's error code. */
    static SendProblem problemOf (int error) noexcept;

private:
    /** Waits until the receivers have room for cells; false when the send
        must be given up. */
    bool waitForRoom (int cells);

    std::unique_ptr<SequencerDestination> destination;
    const int stallLimitMs;
    /** Cells the receivers had free when last asked, less what has been
        sent since: room they still have at least, as only reading frees
        cells. */
    int cellsSurelyFree = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaSequencerOutputPort)
};
