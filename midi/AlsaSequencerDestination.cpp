/*
 * Opens a sequencer client of the program's own, with one output port, for sending to a single
 * destination port, and keeps the handles in Connection until the object is destroyed. open checks
 * that the destination exists and takes writes, creates the output port, connects it, and prepares
 * the subscriber query that room() reuses. room() reports the free input-queue cells of the
 * destination's client. When that client has no queue, it reports the smallest queue among the
 * clients subscribed to the destination port. deliver() sends one whole message as a single event
 * addressed straight to the port.
 */
#include "midi/AlsaSequencerDestination.h"

#include "midi/AlsaClientPool.h"
#include "midi/AlsaInfo.h"

#include <alsa/asoundlib.h>

// Owns the ALSA handles; its destructor frees the encoder before closing the client, and skips any
// handle that open never got.
struct AlsaSequencerDestination::Connection
{
    ~Connection()
    {
        if (encoder != nullptr)
            snd_midi_event_free (encoder);

        if (sequencer != nullptr)
            snd_seq_close (sequencer);
    }

    snd_seq_t* sequencer = nullptr;
    // The client's poll descriptor; room() passes it to AlsaClientPool::inputQueueOf as the handle
    // to ask through.
    int descriptor = -1;
    /** For a message that is not SysEx; made when the first one is sent. */
    snd_midi_event_t* encoder = nullptr;
    // The port this client created, the source of every event sent; it stays -1 until open creates
    // it.
    int ownPort = -1;
    AlsaSequencerPortResolver::SequencerAddress destination;
    // open sets the root and type of this query once, and room() then changes only its index.
    AlsaInfo<snd_seq_query_subscribe_t, snd_seq_query_subscribe_free> subscribers { snd_seq_query_subscribe_malloc };
};

namespace
{
juce::String alsaText (int error) { return juce::String::fromUTF8 (snd_strerror (error)); }
} // namespace

std::unique_ptr<AlsaSequencerDestination>
    AlsaSequencerDestination::open (const AlsaSequencerPortResolver::SequencerAddress& destination, OpenResult& failure)
{
    auto connection = std::make_unique<Connection>();
    connection->destination = destination;

    // The query is allocated when Connection is built, so a null here means the allocation failed.
    if (connection->subscribers.info == nullptr)
    {
        failure = OpenResult::failure (OpenProblem::failed, "out of memory");
        return nullptr;
    }

    // Opened for output only and without blocking, so a send returns at once rather than waiting
    // on the kernel.
    if (const int error = snd_seq_open (&connection->sequencer, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK);
        error < 0)
    {
        failure = OpenResult::failure (OpenProblem::failed, "the ALSA sequencer cannot be opened: " + alsaText (error));
        return nullptr;
    }

    snd_seq_set_client_name (connection->sequencer, "NimboSwUpdater");

    pollfd descriptor {};

    // Exactly one descriptor is asked for, and any other count fails the open.
    if (snd_seq_poll_descriptors (connection->sequencer, &descriptor, 1, POLLOUT) != 1)
    {
        failure = OpenResult::failure (OpenProblem::failed, "the ALSA sequencer has no descriptor");
        return nullptr;
    }

    connection->descriptor = descriptor.fd;

    AlsaInfo<snd_seq_port_info_t, snd_seq_port_info_free> port (snd_seq_port_info_malloc);

    if (port.info == nullptr)
    {
        failure = OpenResult::failure (OpenProblem::failed, "out of memory");
        return nullptr;
    }

    // When the sequencer has no such client or port, the failure is reported as gone, not as
    // failed.
    if (snd_seq_get_any_port_info (connection->sequencer, destination.client, destination.port, port.info) < 0)
    {
        failure = OpenResult::failure (OpenProblem::gone);
        return nullptr;
    }

    constexpr unsigned int takesData = SND_SEQ_PORT_CAP_WRITE;

    if ((snd_seq_port_info_get_capability (port.info) & takesData) != takesData)
    {
        failure = OpenResult::failure (OpenProblem::failed, "the port takes no data");
        return nullptr;
    }

    connection->ownPort =
        snd_seq_create_simple_port (connection->sequencer, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);

    // A negative result is ALSA's error code, and it becomes the failure text.
    if (connection->ownPort < 0)
    {
        failure = OpenResult::failure (OpenProblem::failed, alsaText (connection->ownPort));
        return nullptr;
    }

    // Shown as connected, as other programs show their outputs; the events
    // themselves are addressed to the port, so that the sequencer answers
    // for each of them (to subscribers, a refused event is dropped quietly).
    snd_seq_connect_to (connection->sequencer, connection->ownPort, destination.client, destination.port);

    // The query lists the clients that read from the destination port, which are the receivers
    // room() asks about when the destination has no queue.
    snd_seq_addr_t root { (unsigned char) destination.client, (unsigned char) destination.port };
    snd_seq_query_subscribe_set_root (connection->subscribers.info, &root);
    snd_seq_query_subscribe_set_type (connection->subscribers.info, SND_SEQ_QUERY_SUBS_READ);

    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<AlsaSequencerDestination> (new AlsaSequencerDestination (std::move (connection)));
}

AlsaSequencerDestination::AlsaSequencerDestination (std::unique_ptr<Connection> c) : connection (std::move (c)) {}

AlsaSequencerDestination::~AlsaSequencerDestination() = default;

SequencerDestination::Room AlsaSequencerDestination::room()
{
    auto& c = *connection;
    AlsaClientPool::InputQueue queue;

    // A failed query comes back as a Room carrying only the error.
    if (const int error = AlsaClientPool::inputQueueOf (c.descriptor, c.destination.client, queue); error < 0)
        return { error };

    // The destination's client has a queue of its own, so its exact free and total cells are the
    // answer.
    if (queue.cells > 0)
        return { 0, true, queue.freeCells, queue.cells };

    // A kernel client: Midi Through queues a message for each program
    // subscribed to its port before the call that handed it over returns.
    Room room;
    auto* query = c.subscribers.info;

    // Indices are tried from 0 until the query fails past the last subscriber. With no
    // subscribers, or none that has a queue, the Room stays unknown.
    for (int index = 0;; ++index)
    {
        snd_seq_query_subscribe_set_index (query, index);

        if (snd_seq_query_port_subscribers (c.sequencer, query) < 0)
            break;

        addQueueOf (snd_seq_query_subscribe_get_addr (query)->client, room);
    }

    return room;
}

void AlsaSequencerDestination::addQueueOf (int client, Room& room) const
{
    AlsaClientPool::InputQueue queue;

    if (AlsaClientPool::inputQueueOf (connection->descriptor, client, queue) < 0 || queue.cells == 0)
        return;

    // Each message is queued at every subscriber, so the minimum of each figure is kept. For
    // example, queues with 200 of 500 cells free and 50 of 1000 give freeCells 50 and queueCells
    // 500, and the two minima may come from different clients.
    room.freeCells = room.known ? juce::jmin (room.freeCells, queue.freeCells) : queue.freeCells;
    room.queueCells = room.known ? juce::jmin (room.queueCells, queue.cells) : queue.cells;
    room.known = true;
}

int AlsaSequencerDestination::deliver (const juce::uint8* data, int numBytes)
{
    auto& c = *connection;
    snd_seq_event_t event;
    // Zeroes the event, so flags, queue and timestamp fields that are not set below start empty.
    snd_seq_ev_clear (&event);

    // A SysEx message goes whole, as one event of exactly its bytes: the
    // receiver never gets a part of one, and its size in cells is known.
    if (data[0] == 0xF0)
    {
        // What snd_seq_ev_set_sysex does, on the event just cleared.
        event.type = SND_SEQ_EVENT_SYSEX;
        event.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
        event.data.ext.len = (unsigned int) numBytes;
        // The event points at the caller's bytes, so data must stay valid until the output call
        // below returns.
        event.data.ext.ptr = const_cast<juce::uint8*> (data);
    }
    else
    {
        // The encoder is made once and kept. If making it fails, the next call tries again.
        if (c.encoder == nullptr && snd_midi_event_new (16, &c.encoder) < 0)
            return -ENOMEM;

        // Clears any state left by the previous message before encoding this one.
        snd_midi_event_reset_encode (c.encoder);
        snd_midi_event_no_status (c.encoder, 1);

        // The whole message must go into one event. Fewer bytes consumed, or no event produced
        // from an incomplete message, is a refusal; a 3-byte note-on consumes 3.
        if (snd_midi_event_encode (c.encoder, data, numBytes, &event) != numBytes || event.type == SND_SEQ_EVENT_NONE)
            return -EINVAL;
    }

    snd_seq_ev_set_source (&event, (unsigned char) c.ownPort);
    snd_seq_ev_set_dest (&event, (unsigned char) c.destination.client, (unsigned char) c.destination.port);
    // Delivered at once, with no queue or timestamp.
    snd_seq_ev_set_direct (&event);

    const int result = snd_seq_event_output_direct (c.sequencer, &event);
    // A non-negative result from the output call becomes 0, the caller's value for success.
    return result < 0 ? result : 0;
}
