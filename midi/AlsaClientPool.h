#pragma once

/** Another ALSA sequencer client's input queue (Linux only). alsa-lib asks
    only for the caller's own; the kernel answers for any client, through the
    sequencer's descriptor. Apart from the rest of the ALSA code, since the
    kernel's header and alsa-lib's define the same records. */
namespace AlsaClientPool
{
struct InputQueue
{
    /** Cells in all; 0 for a kernel client, which has no input queue. */
    int cells = 0;
    int freeCells = 0;
};

/** Asks the sequencer open on sequencerFd about client: 0, or a negative
    errno (-ENOENT when there is no such client). */
int inputQueueOf (int sequencerFd, int client, InputQueue& queue);
} // namespace AlsaClientPool
