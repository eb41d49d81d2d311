#include "midi/SystemMidiPortDirectory.h"
#include "midi/WinMmSystemOutputDevice.h"

#include <gtest/gtest.h>

// Against the real WinMM: the program's list holds JUCE's entries in JUCE's
// order, so that --outputid N means what it always meant, and the two ways
// an open must fail without a port (under Wine on a build machine there is
// no MIDI device at all, which is what these need).

TEST (WinMmSystem, TheListHoldsJucesEntriesInJucesOrder)
{
    const auto listed = SystemMidiPortDirectory().scanOutputs();
    const auto juceDevices = juce::MidiOutput::getAvailableDevices();

    ASSERT_EQ (listed.size(), juceDevices.size());

    for (int i = 0; i < listed.size(); ++i)
        EXPECT_EQ (listed[i].name, juceDevices[i].name);
}

TEST (WinMmSystem, AnEntryThatIsNotListedNowOrADeviceNumberThatDoesNotExistOpensNothing)
{
    SystemMidiPortDirectory directory;
    const auto result = directory.openOutput ({ "Nimbo Pedal", "no such device" });

    EXPECT_EQ (result.port, nullptr) << "never another device instead";
    EXPECT_EQ (result.problem, OpenProblem::gone);

    OpenProblem problem = OpenProblem::none;
    juce::String detail;
    EXPECT_EQ (WinMmSystemOutputDevice::open (4096, problem, detail), nullptr);
    EXPECT_EQ (problem, OpenProblem::gone);
    EXPECT_TRUE (detail.isNotEmpty()) << "WinMM's own words for the user";
}
