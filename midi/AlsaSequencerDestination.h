#pragma once

#include "midi/AlsaSequencerPortResolver.h"
#include "midi/OpenResult.h"
#include "midi/SequencerDestination.h"

#include <memory>

/** A port of the ALSA sequencer that a client of the program's own sends to
    (Linux only), with the room in its receivers' input queues.

    A program's port has an input queue of its own, which the sequencer
    reports exactly. A kernel client has none: Midi Through passes each
    message on to the programs subscribed to its port at once, and their
    queues are the ones asked. What a kernel client passes to a device or a
    raw MIDI reader (a virtual raw MIDI port, a card wired to Midi Through)
    cannot be asked; for such a port the room is not known.
*/
class AlsaSequencerDestination : public SequencerDestination
{
public:
    /** Opens a client that sends to the port at this address; null, with why
        in failure, when the sequencer does not have the port, the port takes
        no data, or the sequencer cannot be opened. */
    static std::unique_ptr<AlsaSequencerDestination>
        open (const AlsaSequencerPortResolver::SequencerAddress& destination, OpenResult& failure);

    ~AlsaSequencerDestination() override;

    Room room() override;
    int deliver (const juce::uint8* data, int numBytes) override;

private:
    struct Connection;

    explicit AlsaSequencerDestination (std::unique_ptr<Connection> connection);

    /** Widens room by one client's input queue; a client that has none, or
        is gone, adds nothing. */
    void addQueueOf (int client, Room& room) const;

    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaSequencerDestination)
};
