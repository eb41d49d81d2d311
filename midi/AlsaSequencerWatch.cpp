/*
 * Opens an ALSA sequencer input client that follows the system announce port, and runs a thread
 * that polls the client's descriptor beside an eventfd used to stop it. The thread drains events
 * under the lock, and when a client or port event or a queue overflow is seen, it triggers an
 * async update so that changed runs on the message thread. If opening fails, a timer retries until
 * it succeeds and then calls changed. The mutex guards the sequencer handle and the problem text
 * across threads.
 */
#include "midi/AlsaSequencerWatch.h"

#include <alsa/asoundlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

AlsaSequencerWatch::AlsaSequencerWatch (std::function<void()> changedToCall) : changed (std::move (changedToCall))
{
    // On failure, problem is already set and the timer retries every retryIntervalMs.
    if (! open())
        startTimer (retryIntervalMs);
}

AlsaSequencerWatch::~AlsaSequencerWatch()
{
    stopTimer();

    if (thread.joinable())
    {
        // Adding 1 to the eventfd counter makes it readable, so listen's poll wakes and returns.
        const std::uint64_t stop = 1;
        [[maybe_unused]] const auto written = ::write (stopDescriptor, &stop, sizeof (stop));
        thread.join();
    }

    // Cancelled only after the join, so the finished thread cannot queue another update.
    cancelPendingUpdate();

    if (stopDescriptor >= 0)
        ::close (stopDescriptor);

    if (sequencer != nullptr)
        snd_seq_close (sequencer);
}

juce::String AlsaSequencerWatch::getProblem()
{
    const std::lock_guard<std::mutex> held (lock);
    return problem;
}

std::vector<AlsaSequencerPortResolver::SequencerPort> AlsaSequencerWatch::currentOutputs()
{
    const std::lock_guard<std::mutex> held (lock);

    if (sequencer == nullptr)
        return {};

    return AlsaSequencerPortResolver::currentOutputs (sequencer);
}

bool AlsaSequencerWatch::open()
{
    // Without blocking, so that a sequencer that is somehow stuck cannot hold
    // the message thread.
    snd_seq_t* opened = nullptr;
    int error = snd_seq_open (&opened, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
    pollfd descriptor {};
    int stop = -1;

    if (error >= 0)
    {
        snd_seq_set_client_name (opened, "NimboSwUpdater");

        // Only the announcements reach this port: nobody may connect to it,
        // and no program lists it as an output.
        const int port =
            snd_seq_create_simple_port (opened, "announcements", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                        SND_SEQ_PORT_TYPE_APPLICATION);
        error =
            port < 0 ? port : snd_seq_connect_from (opened, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);

        if (error >= 0 && snd_seq_poll_descriptors (opened, &descriptor, 1, POLLIN) != 1)
            error = -EBADF;

        if (error >= 0 && (stop = eventfd (0, EFD_CLOEXEC)) < 0)
            error = -errno;

        if (error < 0)
            snd_seq_close (opened);
    }

    // The lock is taken only to publish, because getProblem and currentOutputs may read these
    // fields on other threads.
    const std::lock_guard<std::mutex> held (lock);

    if (error < 0)
    {
        problem = "the ALSA sequencer cannot be opened (" + juce::String::fromUTF8 (snd_strerror (error)) + ")";
        return false;
    }

    sequencer = opened;
    problem = {};
    stopDescriptor = stop;
    // The thread starts last, after stopDescriptor is set, because listen reads that field into
    // its poll list.
    thread = std::thread (&AlsaSequencerWatch::listen, this, descriptor.fd);
    return true;
}

void AlsaSequencerWatch::listen (int sequencerDescriptor)
{
    juce::Thread::setCurrentThreadName ("MIDI announcements");
    pollfd descriptors[] = { { sequencerDescriptor, POLLIN, 0 }, { stopDescriptor, POLLIN, 0 } };

    for (;;)
    {
        // Cleared each round so that a stale result is never read as a new event.
        descriptors[0].revents = descriptors[1].revents = 0;

        if (poll (descriptors, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        // A descriptor in error would wake the thread again at once, for ever.
        if (descriptors[1].revents != 0 || (descriptors[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return;

        bool listChanged = false;

        {
            const std::lock_guard<std::mutex> held (lock);
            listChanged = takeAnnouncements();
        }

        // Called outside the lock; several triggers before the message thread runs give one
        // changed call.
        if (listChanged)
            triggerAsyncUpdate();
    }
}

bool AlsaSequencerWatch::takeAnnouncements()
{
    bool listChanged = false;

    for (;;)
    {
        snd_seq_event_t* event = nullptr;
        // The client is nonblocking, so a negative result other than -ENOSPC ends the drain once
        // nothing is left.
        const int result = snd_seq_event_input (sequencer, &event);

        // The kernel's queue for this client overflowed, and what it dropped
        // may have been a port that came.
        if (result == -ENOSPC)
            listChanged = true;
        else if (result < 0)
            return listChanged;
        else if (event->type >= SND_SEQ_EVENT_CLIENT_START && event->type <= SND_SEQ_EVENT_PORT_CHANGE)
            listChanged = true;
    }
}

void AlsaSequencerWatch::timerCallback()
{
    if (! open())
        return;

    // The timer stops only after a successful open; changed then lets the owner read the
    // now-available list.
    stopTimer();
    changed();
}

void AlsaSequencerWatch::handleAsyncUpdate() { changed(); }
