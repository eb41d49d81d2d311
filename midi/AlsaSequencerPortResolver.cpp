/*
 * Reads the running sequencer's ports, keeps the ones listed as outputs, and gives each an
 * identifier and a user-facing entry. It also decides how a chosen port is written to.
 * currentOutputs() opens a short-lived client and walks every client's ports through the overload.
 * findRoute maps a card's hardware port to a rawmidi subdevice by its number, confirms that
 * subdevice through the card's control device, and checks the port's name against the kernel's
 * naming. routeFor then picks the sequencer, rawmidi or unsafe route from what was found.
 */
#include "midi/AlsaSequencerPortResolver.h"

#include "midi/AlsaInfo.h"
#include "midi/PortNameText.h"

#include <alsa/asoundlib.h>

#include <memory>

namespace AlsaSequencerPortResolver
{
namespace
{
// snd-seq-midi numbers a card's ports device * (256 / SNDRV_RAWMIDI_DEVICES)
// + subdevice, with 8 rawmidi devices per card.
constexpr int portsPerRawMidiDevice = 32;
// 32 ports per device times 8 devices gives port numbers 0 to 255.
constexpr int rawMidiDevicesPerCard = 8;

/** The rawmidi subdevice behind a port of this card's client, or why none. */
std::optional<RawMidiAddress> findRawMidiSubdevice (int card, int sequencerPort, const juce::String& portName,
                                                    juce::String& notFound)
{
    // For example, port 33 maps to device 1, subdevice 1. A port outside 0 to 255 maps to nothing.
    const auto rawMidi = rawMidiAddressOfPort (card, sequencerPort);

    if (! rawMidi.has_value())
    {
        notFound = "its port number matches no raw MIDI device of card " + juce::String (card);
        return {};
    }

    snd_ctl_t* control = nullptr;

    if (const int error = snd_ctl_open (&control, ("hw:" + juce::String (card)).toRawUTF8(), SND_CTL_NONBLOCK);
        error < 0)
    {
        notFound = "the control device of card " + juce::String (card)
                   + " cannot be opened: " + juce::String::fromUTF8 (snd_strerror (error));
        return {};
    }

    // Closes the control device on every return below.
    const std::unique_ptr<snd_ctl_t, int (*) (snd_ctl_t*)> controlCloser (control, snd_ctl_close);

    AlsaInfo<snd_rawmidi_info_t, snd_rawmidi_info_free> info (snd_rawmidi_info_malloc);

    if (info.info == nullptr)
    {
        notFound = "out of memory";
        return {};
    }

    snd_rawmidi_info_set_device (info.info, (unsigned int) rawMidi->device);
    snd_rawmidi_info_set_subdevice (info.info, (unsigned int) rawMidi->subdevice);
    // Asks for the output stream of exactly this device and subdevice. An error means the card has
    // no such output.
    snd_rawmidi_info_set_stream (info.info, SND_RAWMIDI_STREAM_OUTPUT);

    if (const int error = snd_ctl_rawmidi_info (control, info.info); error < 0)
    {
        notFound = "card " + juce::String (card) + " has no raw MIDI output " + deviceName (*rawMidi) + ": "
                   + juce::String::fromUTF8 (snd_strerror (error));
        return {};
    }

    // The port number alone could belong to another client of the same card;
    // the name shows that snd-seq-midi made this port for this subdevice.
    if (! isSeqMidiPortName (portName, PortNameText::fromUtf8 (snd_rawmidi_info_get_name (info.info)),
                             PortNameText::fromUtf8 (snd_rawmidi_info_get_subdevice_name (info.info)), *rawMidi))
    {
        notFound = "its name does not match the raw MIDI device " + deviceName (*rawMidi);
        return {};
    }

    // Reached only when the number, the output stream and the name all agree.
    return rawMidi;
}
} // namespace

// Needs SUBS_WRITE, so other clients may subscribe to write to it. It leaves out client 0 and the
// asking client, so the updater never lists its own port.
bool isListedOutput (const SequencerPort& port, int askingClient)
{
    // JUCE 7 starts its walk after client 0, the sequencer's own (its timer
    // and its announcements): never a MIDI output.
    return (port.capability & SND_SEQ_PORT_CAP_SUBS_WRITE) != 0 && port.address.client != SND_SEQ_CLIENT_SYSTEM
           && port.address.client != askingClient;
}

juce::String identifierOf (const SequencerPort& port)
{
    // For example, client 14 port 0 gives "alsa:14:0:" followed by the two name fields.
    return "alsa:" + juce::String (port.address.client) + ":" + juce::String (port.address.port) + ":"
           + PortNameText::identifierField (port.clientName) + ":" + PortNameText::identifierField (port.portName);
}

juce::Array<juce::MidiDeviceInfo> listed (const std::vector<SequencerPort>& outputs)
{
    juce::Array<juce::MidiDeviceInfo> devices;

    // The order of outputs is kept, so an index into this array is an index into outputs.
    for (const auto& port : outputs)
        devices.add ({ PortNameText::fromUtf8 (port.portName), identifierOf (port) });

    return devices;
}

std::optional<SequencerPort> findListed (const juce::String& identifier, const std::vector<SequencerPort>& outputs)
{
    // Compares identifiers one by one and returns the first port that matches.
    for (const auto& port : outputs)
        if (identifierOf (port) == identifier)
            return port;

    return std::nullopt;
}

std::vector<SequencerPort> currentOutputs()
{
    snd_seq_t* sequencer = nullptr;

    // An empty list when the sequencer cannot be opened. Otherwise the closer ends the temporary
    // client after the walk.
    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
        return {};

    const std::unique_ptr<snd_seq_t, int (*) (snd_seq_t*)> sequencerCloser (sequencer, snd_seq_close);
    return currentOutputs (sequencer);
}

std::vector<SequencerPort> currentOutputs (snd_seq_t* sequencer)
{
    AlsaInfo<snd_seq_client_info_t, snd_seq_client_info_free> client (snd_seq_client_info_malloc);
    AlsaInfo<snd_seq_port_info_t, snd_seq_port_info_free> port (snd_seq_port_info_malloc);

    if (client.info == nullptr || port.info == nullptr)
        return {};

    // The client doing the walk, passed on so its own ports are left out.
    const int askingClient = snd_seq_client_id (sequencer);
    std::vector<SequencerPort> outputs;
    // -1 starts the walk before the first client. Each query_next_client step moves the info to
    // the next client, and a negative result ends the walk.
    snd_seq_client_info_set_client (client.info, -1);

    while (snd_seq_query_next_client (sequencer, client.info) >= 0)
    {
        const int clientNumber = snd_seq_client_info_get_client (client.info);
        snd_seq_port_info_set_client (port.info, clientNumber);
        // Resetting to -1 for each client starts its port walk from its first port rather than
        // where the previous client's walk ended.
        snd_seq_port_info_set_port (port.info, -1);

        while (snd_seq_query_next_port (sequencer, port.info) >= 0)
        {
            SequencerPort found;
            found.address = { clientNumber, snd_seq_port_info_get_port (port.info) };
            found.clientName = snd_seq_client_info_get_name (client.info);
            found.portName = snd_seq_port_info_get_name (port.info);
            found.capability = snd_seq_port_info_get_capability (port.info);
            found.type = snd_seq_port_info_get_type (port.info);
            found.card = snd_seq_client_info_get_card (client.info);

            if (isListedOutput (found, askingClient))
                outputs.push_back (std::move (found));
        }
    }

    return outputs;
}

Route findRoute (const SequencerPort& port)
{
    // Only the kernel's clients of a sound card have a card number; an
    // application's port (and "Midi Through") has -1.
    juce::String notFound;
    std::optional<RawMidiAddress> rawMidi;

    // The control device is asked only for a card's client with the hardware port type. Any other
    // port leaves rawMidi and notFound empty.
    if (port.card >= 0 && isHardwareMidiPortType (port.type))
        rawMidi = findRawMidiSubdevice (port.card, port.address.port, PortNameText::fromUtf8 (port.portName), notFound);

    return routeFor (port.card, port.type, rawMidi, notFound);
}

Route routeFor (int card, unsigned int portType, const std::optional<RawMidiAddress>& rawMidi,
                const juce::String& notFound)
{
    Route route;

    // A port of no card, or of a type other than hardware MIDI, stays with the sequencer.
    if (card < 0 || ! isHardwareMidiPortType (portType))
    {
        route.kind = Route::Kind::sequencer;
        return route;
    }

    // A card's hardware port whose subdevice was not confirmed is refused, and the lookup's reason
    // is kept in the text.
    if (! rawMidi.has_value())
    {
        route.kind = Route::Kind::unsafe;
        route.reason = "its raw MIDI device cannot be found (" + notFound
                       + "), and through the sequencer a pedal that reads slowly would lose data";
        return route;
    }

    route.kind = Route::Kind::rawMidi;
    route.rawMidi = *rawMidi;
    return route;
}

std::optional<RawMidiAddress> rawMidiAddressOfPort (int card, int sequencerPort)
{
    // For example, port 256 and card -1 both give none.
    if (card < 0 || sequencerPort < 0 || sequencerPort >= portsPerRawMidiDevice * rawMidiDevicesPerCard)
        return {};

    // For example, port 70 gives device 2 (70 / 32) and subdevice 6 (70 % 32).
    return RawMidiAddress { card, sequencerPort / portsPerRawMidiDevice, sequencerPort % portsPerRawMidiDevice };
}

juce::String deviceName (const RawMidiAddress& address)
{
    return "hw:" + juce::String (address.card) + "," + juce::String (address.device) + ","
           + juce::String (address.subdevice);
}

bool isHardwareMidiPortType (unsigned int portType)
{
    constexpr unsigned int required =
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT;
    constexpr unsigned int excluded = SND_SEQ_PORT_TYPE_SOFTWARE | SND_SEQ_PORT_TYPE_SYNTHESIZER
                                      | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION;

    // Every required bit must be set and no excluded bit may be, so a port that is both hardware
    // and software is not taken.
    return (portType & required) == required && (portType & excluded) == 0;
}

bool isSeqMidiPortName (const juce::String& portName, const juce::String& rawMidiDeviceName,
                        const juce::String& subdeviceName, const RawMidiAddress& address)
{
    // An empty name never matches.
    if (portName.isEmpty())
        return false;

    // snd-seq-midi takes the first of these that is not empty.
    if (subdeviceName.isNotEmpty())
        return portName == subdeviceName;

    // For example, subdevice 3 gives "-3".
    const auto subdeviceSuffix = "-" + juce::String (address.subdevice);

    if (rawMidiDeviceName.isNotEmpty())
        return portName == rawMidiDeviceName || portName == rawMidiDeviceName + subdeviceSuffix;

    // For example, card 1 device 0 gives "MIDI 1-0", or "MIDI 1-0-2" for subdevice 2.
    const auto fallback = "MIDI " + juce::String (address.card) + "-" + juce::String (address.device);
    return portName == fallback || portName == fallback + subdeviceSuffix;
}
} // namespace AlsaSequencerPortResolver
