/*
 * Checks MidiStack::classify, which picks between the legacy Windows MIDI stack and Windows MIDI
 * Services from four machine settings, against a table of machines. On Windows, each row is also
 * written into the registry, and readWindowsSettings must read it back to the same choice. In the
 * table, only a machine with the service installed and not disabled, its driver listed and
 * UseLegacyMidi absent or other than 1 gets the new stack.
 */
#include "midi/MidiStack.h"

#include <gtest/gtest.h>

#if JUCE_WINDOWS
    #include <windows.h>
#endif

namespace
{
using Kind = MidiStack::Kind;

/** One machine's settings, as a row of the tables below. */
struct Machine
{
    const char* name;
    bool serviceInstalled;
    bool serviceDisabled;
    bool newDriverListed;
    // Absent means the value is not in the registry at all, which the table treats as different
    // from 0.
    std::optional<juce::uint32> useLegacyMidi;
    Kind expected;
};

// After the first row, each row differs from the new-stack case by one setting, so each condition
// is tested on its own.
const Machine machines[] = {
    { "Windows 10: no service, no driver", false, false, false, std::nullopt, Kind::windowsLegacy },
    { "new stack, value absent", true, false, true, std::nullopt, Kind::windowsMidiServices },
    { "new stack, UseLegacyMidi 0", true, false, true, 0u, Kind::windowsMidiServices },
    { "hybrid, UseLegacyMidi 2", true, false, true, 2u, Kind::windowsMidiServices },
    { "legacy asked for, UseLegacyMidi 1", true, false, true, 1u, Kind::windowsLegacy },
    { "service disabled", true, true, true, std::nullopt, Kind::windowsLegacy },
    { "service installed, driver not listed", true, false, false, std::nullopt, Kind::windowsLegacy },
};
} // namespace

TEST (MidiStack, TheNewServiceOnlyWhenInstalledEnabledListedAndLegacyNotAskedFor)
{
    // The four fields are passed in the order the struct lists them.
    for (const auto& m : machines)
        EXPECT_EQ (MidiStack::classify ({ m.serviceInstalled, m.serviceDisabled, m.newDriverListed, m.useLegacyMidi }),
                   m.expected)
            << m.name;
}

#if JUCE_WINDOWS
namespace
{
const wchar_t* const serviceKey = L"SYSTEM\\CurrentControlSet\\Services\\midisrv";
const wchar_t* const drivers32Key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
// A MIDI entry no real driver uses, so that the machine's own stay as they are.
const wchar_t* const testDriverValue = L"midi9";

// The key is created if it is missing, and the 64-bit view is used, so the value lands in the same
// place whether the test is built for 32 or 64 bits.
void setDword (const wchar_t* keyPath, const wchar_t* name, DWORD value)
{
    HKEY key = nullptr;
    ASSERT_EQ (RegCreateKeyExW (HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                                &key, nullptr),
               ERROR_SUCCESS);
    RegSetValueExW (key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*> (&value), sizeof (value));
    RegCloseKey (key);
}

void setText (const wchar_t* keyPath, const wchar_t* name, const std::wstring& text)
{
    HKEY key = nullptr;
    ASSERT_EQ (RegCreateKeyExW (HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                                &key, nullptr),
               ERROR_SUCCESS);
    RegSetValueExW (key, name, 0, REG_SZ, reinterpret_cast<const BYTE*> (text.c_str()),
                    (DWORD) ((text.size() + 1) * sizeof (wchar_t)));
    RegCloseKey (key);
}

void removeValue (const wchar_t* keyPath, const wchar_t* name)
{
    HKEY key = nullptr;

    // A missing key is passed over, since there is then no value to remove.
    if (RegOpenKeyExW (HKEY_LOCAL_MACHINE, keyPath, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS)
    {
        RegDeleteValueW (key, name);
        RegCloseKey (key);
    }
}

/** Puts the machine's settings as a row says, and takes them away again. */
struct RegistrySettings
{
    // Each setting is written only when the row has it, so a missing setting is really missing and
    // not written as zero.
    explicit RegistrySettings (const Machine& m)
    {
        if (m.serviceInstalled)
            setDword (serviceKey, L"Start", m.serviceDisabled ? SERVICE_DISABLED : SERVICE_DEMAND_START);

        if (m.newDriverListed)
            setText (drivers32Key, testDriverValue, L"wdmaud2.drv");

        if (m.useLegacyMidi.has_value())
            setDword (drivers32Key, L"UseLegacyMidi", *m.useLegacyMidi);
    }

    // The service key is removed whole, along with both values, so the next row starts from a
    // clean machine.
    ~RegistrySettings()
    {
        RegDeleteKeyExW (HKEY_LOCAL_MACHINE, serviceKey, KEY_WOW64_64KEY, 0);
        removeValue (drivers32Key, testDriverValue);
        removeValue (drivers32Key, L"UseLegacyMidi");
    }
};
} // namespace

TEST (MidiStack, TheRegistryIsReadAsEachSettingSays)
{
    // Wine has neither the service nor its driver: each row is written in.
    ASSERT_EQ (MidiStack::classify (MidiStack::readWindowsSettings()), Kind::windowsLegacy) << "a clean machine";

    for (const auto& m : machines)
    {
        // Declared inside the loop, the settings are removed at the end of each pass.
        const RegistrySettings settings (m);
        EXPECT_EQ (MidiStack::classify (MidiStack::readWindowsSettings()), m.expected) << m.name;
    }
}
#endif
