#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

/** WinMM's MIDI output devices as the Windows build lists them, and the
    device that a listed entry stands for.

    WinMM knows a device only by its number, and numbers shift whenever a
    device comes or goes; names are not unique, and on Windows 11's MIDI
    service not stable either. So an entry's identifier holds the number, the
    name and the driver's interface name together, and an open looks it up
    again in the list as it is now: after a shift the entry is not found, and
    the open is refused rather than handed the device that took the number.
*/
namespace WinMmDeviceList
{
/** One output device whose capabilities could be read, as WinMM gave it. */
struct Entry
{
    unsigned int deviceId = 0;
    std::u16string name;
    /** The driver's interface name; empty when the driver gives none. */
    std::u16string interfaceName;
};

/** "winmm:<device number>:<name>:<interface name>", the names as
    PortNameText::identifierField has them. */
juce::String identifierOf (const Entry& entry);

/** The entries as the user chooses from them, in device order: the name as
    UTF-16 text, equal names told apart by "-2", "-3", ... as the Windows
    list always showed them, and the identifier. */
juce::Array<juce::MidiDeviceInfo> listed (const std::vector<Entry>& entries);

/** What WinMM has at a device number now; none when it cannot say. */
using DeviceAt = std::function<std::optional<Entry> (unsigned int deviceId)>;

/** The device number of the entry with this identifier, as deviceAt has it
    now; none when it has another there. Only the number the identifier was
    listed with is asked for: on Windows' new MIDI service every question is
    heavy, and a whole enumeration would make an open as slow as a list. */
std::optional<unsigned int> deviceIdOf (const juce::String& identifier, const DeviceAt& deviceAt);

#if JUCE_WINDOWS
/** The output devices as WinMM has them now, in device order. Asks WinMM
    only, so any thread may call it. */
std::vector<Entry> currentOutputs();

/** The device WinMM has at this number now; none when it cannot say. */
std::optional<Entry> currentOutput (unsigned int deviceId);
#endif
} // namespace WinMmDeviceList
