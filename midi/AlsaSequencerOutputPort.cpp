#include "midi/AlsaSequencerOutputPort.h"

#include "midi/AlsaInfo.h"
#include "midi/AlsaSequencerPortResolver.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <thread>

struct AlsaSequencerOutputPort::Connection
{
    ~Connection()
    {
        if (encoder != nullptr)
            snd_midi_event_free (encoder);

        if (sequencer != nullptr)
            snd_seq_close (sequencer);
    }

    snd_seq_t* sequencer = nullptr;
    snd_midi_event_t* encoder = nullptr;
    size_t encoderSize = 0;
    int ownPort = -1;
    AlsaSequencerPortResolver::SequencerAddress destination;
};

namespace
{
juce::String alsaText (int error) { return juce::String::fromUTF8 (snd_strerror (error)); }
} // namespace

OpenResult AlsaSequencerOutputPort::open (const juce::String& juceIdentifier, int stallLimitMs)
{
    const auto destination = AlsaSequencerPortResolver::parseJuceIdentifier (juceIdentifier);

    if (! destination.has_value())
        return OpenResult::failure (OpenProblem::gone);

    auto connection = std::make_unique<Connection>();
    connection->destination = *destination;

    if (const int error = snd_seq_open (&connection->sequencer, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK);
        error < 0)
        return OpenResult::failure (OpenProblem::failed, "the ALSA sequencer cannot be opened: " + alsaText (error));

    snd_seq_set_client_name (connection->sequencer, "NimboSwUpdater");

    AlsaInfo<snd_seq_port_info_t, snd_seq_port_info_free> port (snd_seq_port_info_malloc);

    if (port.info == nullptr)
        return OpenResult::failure (OpenProblem::failed, "out of memory");

    if (snd_seq_get_any_port_info (connection->sequencer, destination->client, destination->port, port.info) < 0)
        return OpenResult::failure (OpenProblem::gone);

    constexpr unsigned int takesData = SND_SEQ_PORT_CAP_WRITE;

    if ((snd_seq_port_info_get_capability (port.info) & takesData) != takesData)
        return OpenResult::failure (OpenProblem::failed, "the port takes no data");

    connection->ownPort =
        snd_seq_create_simple_port (connection->sequencer, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);

    if (connection->ownPort < 0)
        return OpenResult::failure (OpenProblem::failed, alsaText (connection->ownPort));

    // Shown as connected, as other programs show their outputs; the events
    // themselves are addressed to the port, so that the sequencer answers
    // for each of them (to subscribers, a refused event is dropped quietly).
    snd_seq_connect_to (connection->sequencer, connection->ownPort, destination->client, destination->port);

    OpenResult result;
    result.port.reset (new AlsaSequencerOutputPort (std::move (connection), stallLimitMs));
    return result;
}

AlsaSequencerOutputPort::AlsaSequencerOutputPort (std::unique_ptr<Connection> c, int stallLimit)
    : connection (std::move (c)), stallLimitMs (stallLimit)
{
}

AlsaSequencerOutputPort::~AlsaSequencerOutputPort() = default;

bool AlsaSequencerOutputPort::sendMessageNow (const juce::uint8* data, int numBytes)
{
    if (numBytes <= 0)
        return true;

    auto& c = *connection;

    // One event for the whole message: a message the sequencer refuses is
    // refused whole, and the receiver never gets a part of one.
    if ((size_t) numBytes > c.encoderSize)
    {
        if (c.encoder != nullptr)
            snd_midi_event_free (c.encoder);

        c.encoder = nullptr;
        c.encoderSize = 0;

        if (snd_midi_event_new ((size_t) numBytes, &c.encoder) < 0)
            return false;

        c.encoderSize = (size_t) numBytes;
    }

    snd_midi_event_reset_encode (c.encoder);
    snd_midi_event_no_status (c.encoder, 1);

    const auto startedMs = juce::Time::getMillisecondCounter();
    long done = 0;
    bool eventPending = false;

    while (done < numBytes)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        const auto used = snd_midi_event_encode (c.encoder, data + done, numBytes - done, &event);

        if (used <= 0)
            return false;

        done += used;

        // An event is complete only at the end of its message; the bytes
        // taken so far are in the encoder.
        eventPending = (event.type == SND_SEQ_EVENT_NONE);

        if (eventPending)
            continue;

        snd_seq_ev_set_source (&event, (unsigned char) c.ownPort);
        snd_seq_ev_set_dest (&event, (unsigned char) c.destination.client, (unsigned char) c.destination.port);
        snd_seq_ev_set_direct (&event);

        for (;;)
        {
            if (juce::Thread::currentThreadShouldExit())
                return false;

            const int result = snd_seq_event_output_direct (c.sequencer, &event);

            if (result >= 0)
            {
                markHandOff();
                break;
            }

            if (result != -EAGAIN || ! waitForRoom (startedMs))
                return false;
        }
    }

    // A message cut short was never sent.
    return ! eventPending;
}

bool AlsaSequencerOutputPort::waitForRoom (juce::uint32 startedMs)
{
    // The sequencer refused the event whole because the receiver's queue is
    // full; nothing tells when it has room again (our own output has room
    // all along), so it is asked again shortly.
    if (juce::Time::getMillisecondCounter() - startedMs >= (juce::uint32) stallLimitMs)
        return false;

    std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return ! juce::Thread::currentThreadShouldExit();
}
