#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <optional>
#include <string>
#include <vector>

// alsa-lib's handle of a sequencer client, as <alsa/asoundlib.h> declares it.
typedef struct _snd_seq snd_seq_t;

/** The ALSA sequencer's ports that the updater lists as MIDI outputs, and
    how each is written to (Linux only).

    The list is read from the sequencer itself, with the names as UTF-8 (see
    PortNameText), and holds the ports JUCE 7 listed, in its order, so that
    --outputid N means what it always meant. A listed port is found again by
    its identifier in the list as it is now, never by its numbers alone: a
    client number that a program gave up is soon another program's.

    The program sends through the sequencer, but for a sound card's MIDI
    port it writes to the card's rawmidi device instead (see
    AlsaRawMidiOutputPort). Only the ports that the kernel's snd-seq-midi
    makes for a card's MIDI device have one; the rules below are the kernel's
    own naming and numbering, so that no other client's port is ever taken
    for a card's.
*/
namespace AlsaSequencerPortResolver
{
/** A sequencer port's address, as aconnect -l shows it: client:port. */
struct SequencerAddress
{
    int client = -1;
    int port = -1;
};

/** A rawmidi subdevice, as amidi -l shows it: hw:card,device,subdevice. */
struct RawMidiAddress
{
    int card = -1;
    int device = -1;
    int subdevice = -1;
};

/** A port as the sequencer describes it; names as the bytes it holds. */
struct SequencerPort
{
    SequencerAddress address;
    std::string clientName;
    std::string portName;
    unsigned int capability = 0;
    unsigned int type = 0;
    /** The sound card of the port's client; -1 for a program's client. */
    int card = -1;
};

/** Whether the port is listed as an output: one that others may subscribe
    to for writing, not of the sequencer's own client (what JUCE 7 lists),
    and not of the client that asks. */
bool isListedOutput (const SequencerPort& port, int askingClient);

/** "alsa:<client>:<port>:<client name>:<port name>", the names as
    PortNameText::identifierField has them: the same port of the same
    program, and nothing else, has it while it exists. */
juce::String identifierOf (const SequencerPort& port);

/** The ports as the user chooses from them, in the same order: the port's
    name read as UTF-8, and its identifier. */
juce::Array<juce::MidiDeviceInfo> listed (const std::vector<SequencerPort>& outputs);

/** The port with this identifier among outputs; none when no port has it. */
std::optional<SequencerPort> findListed (const juce::String& identifier, const std::vector<SequencerPort>& outputs);

/** The ports the running sequencer has now that isListedOutput takes, by
    client and then port number, as the sequencer hands them out, asked
    through this client, which nothing else may use meanwhile. */
std::vector<SequencerPort> currentOutputs (snd_seq_t* sequencer);

/** The same, through a client of its own, so any thread may call it. Empty
    when the sequencer cannot be opened. */
std::vector<SequencerPort> currentOutputs();

/** How a port is written to. */
struct Route
{
    enum class Kind
    {
        sequencer, ///< not a sound card's MIDI port: the sequencer delivers to it, pushing back when it is full
        rawMidi, ///< a card's MIDI port: its rawmidi device, rawMidi
        unsafe ///< a card's MIDI port whose rawmidi device cannot be found: the sequencer would lose data
    };

    Kind kind = Kind::unsafe;
    RawMidiAddress rawMidi;
    /** Why the port cannot be written to, for unsafe. */
    juce::String reason;
};

/** The route to this port, from a list taken just now. Asks the card's
    control device for a card's MIDI port. */
Route findRoute (const SequencerPort& port);

/** The route, from what the sequencer says of the port: its client's card
    (-1 for none), its type, and the rawmidi subdevice found behind it (none
    when it could not be found; why in notFound). Only a card's hardware
    MIDI port goes through the card's bridge, whose buffer drops what does
    not fit; every other port stays with the sequencer. */
Route routeFor (int card, unsigned int portType, const std::optional<RawMidiAddress>& rawMidi,
                const juce::String& notFound);

/** The rawmidi subdevice behind a port of snd-seq-midi's client for this
    card, which numbers its ports device * 32 + subdevice (as aconnect -l
    shows them). None for a negative card or a port outside 0..255. */
std::optional<RawMidiAddress> rawMidiAddressOfPort (int card, int sequencerPort);

/** The ALSA name that opens this subdevice, "hw:card,device,subdevice". */
juce::String deviceName (const RawMidiAddress& address);

/** True for the port type that snd-seq-midi gives a card's MIDI port
    (generic MIDI, hardware, connects to a device), false for software ports
    such as snd-virmidi's and for synthesizers. */
bool isHardwareMidiPortType (unsigned int portType);

/** True when portName is one that snd-seq-midi gives the port of this
    rawmidi subdevice: the subdevice's name, else the device's name (with
    "-subdevice" when it has several), else "MIDI card-device[-subdevice]".
    Another kernel client whose port number happens to match a subdevice (a
    synthesizer, a virtual MIDI port) fails this. */
bool isSeqMidiPortName (const juce::String& portName, const juce::String& rawMidiDeviceName,
                        const juce::String& subdeviceName, const RawMidiAddress& address);
} // namespace AlsaSequencerPortResolver
