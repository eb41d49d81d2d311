/*
 * Builds and resolves WinMM output identifiers. currentOutputs reads each device number's
 * capabilities and interface name into Entry values, and listed turns them into named choices.
 * deviceIdOf takes the number back out of an identifier and accepts it only when the entry at that
 * number now rebuilds exactly the same identifier.
 */
#include "midi/WinMmDeviceList.h"

#include "midi/PortNameText.h"

#if JUCE_WINDOWS
    #include <windows.h>

    // After windows.h, whose types it uses.
    #include <mmsystem.h>

    #ifndef DRV_QUERYDEVICEINTERFACE
        #define DRV_QUERYDEVICEINTERFACE (DRV_RESERVED + 12)
        #define DRV_QUERYDEVICEINTERFACESIZE (DRV_RESERVED + 13)
    #endif
#endif

namespace WinMmDeviceList
{
juce::String identifierOf (const Entry& entry)
{
    // Device 3 named "Pedal" with no interface name gives "winmm:3:Pedal:"; the escaped fields
    // hold no ':', so they cannot shift.
    return "winmm:" + juce::String (entry.deviceId) + ":" + PortNameText::identifierField (entry.name) + ":"
           + PortNameText::identifierField (entry.interfaceName);
}

juce::Array<juce::MidiDeviceInfo> listed (const std::vector<Entry>& entries)
{
    juce::StringArray names;

    // Lone surrogates show here as U+FFFD, while the identifier keeps the name's raw units.
    for (const auto& entry : entries)
        names.add (PortNameText::fromUtf16 (entry.name));

    // Two pedals of one model have one name, and the list must tell them apart.
    names.appendNumbersToDuplicates (false, false, juce::CharPointer_UTF8 ("-"), juce::CharPointer_UTF8 (""));

    juce::Array<juce::MidiDeviceInfo> devices;

    // One name was added per entry, so names and entries share indices.
    for (size_t i = 0; i < entries.size(); ++i)
        devices.add ({ names[(int) i], identifierOf (entries[i]) });

    return devices;
}

std::optional<unsigned int> deviceIdOf (const juce::String& identifier, const DeviceAt& deviceAt)
{
    if (! identifier.startsWith ("winmm:"))
        return std::nullopt;

    // The text between the first and second ':': "winmm:3:Pedal:" gives "3".
    const auto number = identifier.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (":", false, false);

    // Empty, signed or non-digit numbers are refused; at most nine digits keeps the value below
    // 10^9, within unsigned int.
    if (number.isEmpty() || ! number.containsOnly ("0123456789") || number.length() > 9)
        return std::nullopt;

    const auto deviceId = (unsigned int) number.getLargeIntValue();
    const auto now = deviceAt (deviceId);

    // The whole identifier is compared, so a different name or interface at this number now
    // refuses the open.
    if (! now.has_value() || identifierOf (*now) != identifier)
        return std::nullopt;

    return deviceId;
}

#if JUCE_WINDOWS
namespace
{
/** Up to the first NUL, and never past the array, which a driver may fill. */
template <size_t size>
std::u16string unitsOf (const WCHAR (&text)[size])
{
    size_t length = 0;

    // Bounded by the array in case the driver fills it without a NUL.
    while (length < size && text[length] != 0)
        ++length;

    // WCHAR and char16_t are both 16-bit units on Windows.
    return std::u16string (reinterpret_cast<const char16_t*> (text), length);
}

std::u16string interfaceNameOf (UINT deviceId)
{
    ULONG size = 0;

    if (midiOutMessage ((HMIDIOUT) (UINT_PTR) deviceId, DRV_QUERYDEVICEINTERFACESIZE, (DWORD_PTR) &size, 0)
        != MMSYSERR_NOERROR)
        return {};

    WCHAR name[512] = {};

    // size is in bytes and must leave room within the 1024-byte buffer. Any failure gives an empty
    // interface name, and the entry is still listed.
    if (size == 0 || size >= sizeof (name)
        || midiOutMessage ((HMIDIOUT) (UINT_PTR) deviceId, DRV_QUERYDEVICEINTERFACE, (DWORD_PTR) name, sizeof (name))
               != MMSYSERR_NOERROR)
        return {};

    return unitsOf (name);
}
} // namespace

std::vector<Entry> currentOutputs()
{
    std::vector<Entry> entries;
    // A number whose capabilities cannot be read is skipped, so deviceId need not equal the
    // entry's position.
    const auto count = midiOutGetNumDevs();

    for (UINT id = 0; id < count; ++id)
        if (auto entry = currentOutput (id))
            entries.push_back (std::move (*entry));

    return entries;
}

std::optional<Entry> currentOutput (unsigned int deviceId)
{
    MIDIOUTCAPSW caps {};

    // A device that cannot say what it is cannot be offered.
    if (midiOutGetDevCapsW (deviceId, &caps, sizeof (caps)) != MMSYSERR_NOERROR)
        return std::nullopt;

    return Entry { deviceId, unitsOf (caps.szPname), interfaceNameOf (deviceId) };
}
#endif
} // namespace WinMmDeviceList
