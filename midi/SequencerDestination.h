#pragma once

#include <juce_core/juce_core.h>

/** The few things AlsaSequencerOutputPort asks of the ALSA sequencer: the real
    one is AlsaSequencerDestination, and tests put one of their own (a
    receiver that is full for a while, or refuses) under the port's real
    waiting code. Both calls return at once.

    The sequencer queues each event in its receiver's input queue, a pool of
    cells. An event that finds too few free cells is refused, and the refusal
    also marks that queue as overrun: the receiver's next read throws away
    everything in it. So a message must only be handed over once its
    receivers have room for all of it.
*/
class SequencerDestination
{
public:
    /** The input queues that a message sent now would be put in. */
    struct Room
    {
        /** 0, or the negative errno the sequencer answered. */
        int error = 0;
        /** False when no receiver's queue can be asked: a kernel client that
            passes messages on to nobody the sequencer can tell of. */
        bool known = false;
        /** The fewest free cells of any of those queues. */
        int freeCells = 0;
        /** The size of the smallest of them: a message that needs more never fits. */
        int queueCells = 0;
    };

    virtual ~SequencerDestination() = default;

    virtual Room room() = 0;

    /** Hands one complete message to the sequencer as one event, without
        waiting: 0, or the negative errno of a refusal. */
    virtual int deliver (const juce::uint8* data, int numBytes) = 0;
};
