#include "midi/AlsaSequencerPortResolver.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
namespace Resolver = AlsaSequencerPortResolver;

void expectAddress (const std::optional<Resolver::RawMidiAddress>& address, int card, int device, int subdevice)
{
    ASSERT_TRUE (address.has_value());
    EXPECT_EQ (address->card, card);
    EXPECT_EQ (address->device, device);
    EXPECT_EQ (address->subdevice, subdevice);
}
} // namespace

TEST (AlsaSequencerPortResolver, ListsThePortsOthersMaySubscribeToForWritingAsJuce7Did)
{
    constexpr unsigned int write = SND_SEQ_PORT_CAP_WRITE, subscribe = SND_SEQ_PORT_CAP_SUBS_WRITE;
    constexpr int asking = 130;
    // A receiver, a port that only subscribers may write to, one that takes
    // data only from whoever it subscribes to, a keyboard, the sequencer's
    // own client, and the client that asks.
    const std::tuple<int, unsigned int, bool> ports[] = {
        { 128, write | subscribe, true },
        { 128, subscribe, true },
        { 129, write, false },
        { 129, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, false },
        { SND_SEQ_CLIENT_SYSTEM, write | subscribe, false },
        { asking, write | subscribe, false },
    };

    for (const auto& [client, capability, listed] : ports)
        EXPECT_EQ (Resolver::isListedOutput ({ { client, 0 }, "", "", capability }, asking), listed) << client;
}

TEST (AlsaSequencerPortResolver, ListsPortNamesAsUtf8InOrderAndNeverFindsAPortInAnotherThatTookItsNumbers)
{
    const std::string pedale (u8"P\u00e9dale");
    const Resolver::SequencerPort through { { 14, 0 }, "Midi Through", "Midi Through Port-0" };
    const Resolver::SequencerPort chosen { { 128, 0 }, "Nimbo Receiver", pedale };
    const auto listed = Resolver::listed ({ through, chosen });
    ASSERT_EQ (listed.size(), 2);
    EXPECT_EQ (listed[1].name, juce::String::fromUTF8 (pedale.c_str()));
    const auto found = Resolver::findListed (listed[1].identifier, { through, chosen });
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->address.client, 128);

    // What the list may hold now where the chosen port was: another program
    // that got client 128, the port renamed, the program started again, the
    // name at another port.
    const Resolver::SequencerPort now[] = { { { 128, 0 }, "Pedal Editor", pedale },
                                            { { 128, 0 }, "Nimbo Receiver", pedale + " 2" },
                                            { { 129, 0 }, "Nimbo Receiver", pedale },
                                            { { 128, 1 }, "Nimbo Receiver", pedale } };

    for (const auto& port : now)
        EXPECT_FALSE (Resolver::findListed (listed[1].identifier, { through, port }).has_value()) << port.clientName;

    EXPECT_FALSE (Resolver::findListed ("128-0", { chosen }).has_value()) << "JUCE's identifier";
}

TEST (AlsaSequencerPortResolver, MapsSequencerPortsToRawMidiSubdevicesAsSndSeqMidiNumbersThem)
{
    expectAddress (Resolver::rawMidiAddressOfPort (1, 0), 1, 0, 0);
    expectAddress (Resolver::rawMidiAddressOfPort (1, 1), 1, 0, 1);
    expectAddress (Resolver::rawMidiAddressOfPort (3, 31), 3, 0, 31);
    expectAddress (Resolver::rawMidiAddressOfPort (3, 32), 3, 1, 0);
    expectAddress (Resolver::rawMidiAddressOfPort (0, 65), 0, 2, 1);
    expectAddress (Resolver::rawMidiAddressOfPort (7, 255), 7, 7, 31);

    EXPECT_FALSE (Resolver::rawMidiAddressOfPort (1, 256).has_value()) << "a card has 8 rawmidi devices";
    EXPECT_FALSE (Resolver::rawMidiAddressOfPort (1, -1).has_value());
    EXPECT_FALSE (Resolver::rawMidiAddressOfPort (-1, 0).has_value()) << "no card: a software client";
}

TEST (AlsaSequencerPortResolver, NamesTheSubdeviceForSndRawMidiOpen)
{
    EXPECT_EQ (Resolver::deviceName ({ 1, 0, 0 }), "hw:1,0,0");
    EXPECT_EQ (Resolver::deviceName ({ 12, 3, 17 }), "hw:12,3,17");
}

TEST (AlsaSequencerPortResolver, TakesOnlySndSeqMidiHardwarePortTypes)
{
    // The types the kernel's clients give their ports (snd-virmidi's and
    // "Midi Through"'s read back as 0xa0002 from a running kernel).
    const unsigned int sndSeqMidi =
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT;
    const unsigned int virMidi = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SOFTWARE | SND_SEQ_PORT_TYPE_PORT;
    const unsigned int fmSynth = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_MIDI_GM | SND_SEQ_PORT_TYPE_HARDWARE
                                 | SND_SEQ_PORT_TYPE_SYNTHESIZER;
    const unsigned int application = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

    EXPECT_TRUE (Resolver::isHardwareMidiPortType (sndSeqMidi));
    EXPECT_TRUE (Resolver::isHardwareMidiPortType (sndSeqMidi | SND_SEQ_PORT_TYPE_MIDI_GM));

    EXPECT_FALSE (Resolver::isHardwareMidiPortType (virMidi));
    EXPECT_FALSE (Resolver::isHardwareMidiPortType (fmSynth));
    EXPECT_FALSE (Resolver::isHardwareMidiPortType (fmSynth | SND_SEQ_PORT_TYPE_PORT));
    EXPECT_FALSE (Resolver::isHardwareMidiPortType (application));
    EXPECT_FALSE (Resolver::isHardwareMidiPortType (sndSeqMidi | SND_SEQ_PORT_TYPE_SYNTH));
    EXPECT_FALSE (Resolver::isHardwareMidiPortType (sndSeqMidi & ~(unsigned int) SND_SEQ_PORT_TYPE_PORT));
    EXPECT_FALSE (Resolver::isHardwareMidiPortType (sndSeqMidi & ~(unsigned int) SND_SEQ_PORT_TYPE_HARDWARE));
    EXPECT_FALSE (Resolver::isHardwareMidiPortType (0));
}

TEST (AlsaSequencerPortResolver, RecognisesThePortNamesSndSeqMidiGives)
{
    const Resolver::RawMidiAddress first { 2, 0, 0 }, second { 2, 0, 1 };

    // The subdevice's own name wins whenever it has one (USB MIDI: "<product> MIDI n").
    EXPECT_TRUE (Resolver::isSeqMidiPortName ("Test Pedal MIDI 1", "Test Pedal", "Test Pedal MIDI 1", first));
    EXPECT_FALSE (Resolver::isSeqMidiPortName ("Test Pedal MIDI 2", "Test Pedal", "Test Pedal MIDI 1", first));
    EXPECT_FALSE (Resolver::isSeqMidiPortName ("Test Pedal", "Test Pedal", "Test Pedal MIDI 1", first))
        << "with a subdevice name, the device name is not used";

    // Then the device's name, with "-subdevice" when there are several.
    EXPECT_TRUE (Resolver::isSeqMidiPortName ("MPU-401 UART", "MPU-401 UART", "", first));
    EXPECT_TRUE (Resolver::isSeqMidiPortName ("MPU-401 UART-1", "MPU-401 UART", "", second));
    EXPECT_FALSE (Resolver::isSeqMidiPortName ("MPU-401 UART-1", "MPU-401 UART", "", first));

    // Then "MIDI card-device[-subdevice]".
    EXPECT_TRUE (Resolver::isSeqMidiPortName ("MIDI 2-0", "", "", first));
    EXPECT_TRUE (Resolver::isSeqMidiPortName ("MIDI 2-0-1", "", "", second));
    EXPECT_FALSE (Resolver::isSeqMidiPortName ("MIDI 2-0-1", "", "", first));
    EXPECT_FALSE (Resolver::isSeqMidiPortName ("MIDI 3-0", "", "", first));

    // Other kernel clients of the same card whose port number matches a subdevice.
    EXPECT_FALSE (Resolver::isSeqMidiPortName ("VirMIDI 2-1", "VirMidi", "", first));
    EXPECT_FALSE (Resolver::isSeqMidiPortName ("OPL3 Port", "MPU-401 UART", "", first));
    EXPECT_FALSE (Resolver::isSeqMidiPortName ("", "", "", first));
}

TEST (AlsaSequencerPortResolver, OnlyACardsHardwarePortGoesAroundTheSequencerAndNeverThroughItLossily)
{
    using Kind = Resolver::Route::Kind;
    constexpr unsigned int hardware =
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT;
    const Resolver::RawMidiAddress subdevice { 1, 0, 0 };

    const auto pedal = Resolver::routeFor (1, hardware, subdevice, {});
    EXPECT_EQ (pedal.kind, Kind::rawMidi);
    EXPECT_EQ (Resolver::deviceName (pedal.rawMidi), "hw:1,0,0");

    // A card's MIDI port whose raw device cannot be found is refused, with
    // why: the sequencer's bridge to the card drops what a slow pedal cannot
    // take.
    const auto unmapped = Resolver::routeFor (1, hardware, {}, "the control device of card 1 cannot be opened");
    EXPECT_EQ (unmapped.kind, Kind::unsafe);
    EXPECT_TRUE (unmapped.reason.contains ("the control device of card 1 cannot be opened")) << unmapped.reason;

    // Everything else is the sequencer's: applications (no card), a card's
    // synthesizer or virtual MIDI port.
    EXPECT_EQ (Resolver::routeFor (-1, hardware, {}, {}).kind, Kind::sequencer);
    EXPECT_EQ (Resolver::routeFor (1, hardware | SND_SEQ_PORT_TYPE_SYNTHESIZER, {}, {}).kind, Kind::sequencer);
    EXPECT_EQ (Resolver::routeFor (1, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SOFTWARE, {}, {}).kind,
               Kind::sequencer);
}

// Run in the VM by tests/e2e/port-names.sh, beside ports named in UTF-8 and
// with a byte that is not.
TEST (AlsaSequencerPortResolver, OnARealSequencerListsThePortsJuce7ListsInItsOrder)
{
    if (access ("/dev/snd/seq", F_OK) != 0)
        GTEST_SKIP() << "this machine has no ALSA sequencer";

    const auto outputs = Resolver::currentOutputs();
    const auto juceDevices = juce::MidiOutput::getAvailableDevices();
    ASSERT_FALSE (outputs.empty()) << "Midi Through at least";
    ASSERT_EQ ((int) outputs.size(), juceDevices.size());

    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const auto& [client, port] = outputs[i].address;
        EXPECT_EQ (juceDevices[(int) i].identifier, juce::String (client) + "-" + juce::String (port));

        // As JUCE reads the name: byte by byte (in a build without its
        // assertions, which would stop at a byte above 0x7f).
        EXPECT_EQ (juceDevices[(int) i].name, juce::String (outputs[i].portName.c_str()));
    }
}
