/*
 * Reads another sequencer client's input pool sizes through one kernel ioctl on the sequencer's
 * descriptor.
 */
#include "midi/AlsaClientPool.h"

#include <sound/asequencer.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace AlsaClientPool
{
int inputQueueOf (int sequencerFd, int client, InputQueue& queue)
{
    snd_seq_client_pool pool;
    std::memset (&pool, 0, sizeof (pool));
    pool.client = client;

    // On failure, queue is left untouched and the caller gets -errno.
    if (ioctl (sequencerFd, SNDRV_SEQ_IOCTL_GET_CLIENT_POOL, &pool) < 0)
        return -errno;

    queue.cells = pool.input_pool;
    queue.freeCells = pool.input_free;
    return 0;
}
} // namespace AlsaClientPool
