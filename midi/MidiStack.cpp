/*
 * Finds out once per process which MIDI stack carries WinMM sends, on a detached thread whose
 * shared future every caller then waits on. startDetecting creates that future under a lock, so
 * concurrent first calls share one detection; current blocks on it, while known waits at most a
 * given time. On Windows the answer comes from reading the midisrv service key and the Drivers32
 * values into WindowsSettings and classifying them; other builds answer ALSA. The remaining
 * functions turn a Kind into words for the outcome line, --version and messages to the user.
 */
#include "midi/MidiStack.h"

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#if JUCE_WINDOWS
    #include <windows.h>
#endif

namespace
{
// The process-wide detection future: invalid until startDetecting sets it, and read or written
// only under detectionLock.
std::shared_future<MidiStack::Kind>& detection()
{
    static std::shared_future<MidiStack::Kind> answer;
    return answer;
}

std::mutex& detectionLock()
{
    static std::mutex lock;
    return lock;
}

// Runs on the detection thread; builds other than Windows answer ALSA without reading anything.
MidiStack::Kind detectNow()
{
#if JUCE_WINDOWS
    return MidiStack::classify (MidiStack::readWindowsSettings());
#else
    return MidiStack::Kind::alsa;
#endif
}

#if JUCE_WINDOWS
// Null on any failure, so callers can test it in an if with an initializer; the caller closes a
// key it gets.
HKEY openKey (const wchar_t* path)
{
    HKEY key = nullptr;

    // The 64-bit view: that is where the service's settings are, whichever
    // way the program was built.
    if (RegOpenKeyExW (HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return nullptr;

    return key;
}

// None when the value is missing, unreadable or not a REG_DWORD, so a value stored as a string
// counts as absent.
std::optional<DWORD> readDword (HKEY key, const wchar_t* name)
{
    DWORD value = 0, type = 0, size = sizeof (value);

    if (RegQueryValueExW (key, name, nullptr, &type, reinterpret_cast<BYTE*> (&value), &size) != ERROR_SUCCESS
        || type != REG_DWORD)
        return std::nullopt;

    return value;
}

// Walks the Drivers32 values by index until the system reports no more; true at the first whose
// name starts with "midi" (midi, midi1 and so on) and whose trimmed data equals the new driver's
// file name, ignoring case.
bool listsNewDriver (HKEY drivers32)
{
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[256] = {};
        wchar_t data[MAX_PATH] = {};
        // dataSize leaves out one wchar_t of the zero-filled buffer, so the data stays terminated
        // even when it fills the rest.
        DWORD nameLength = 256, dataSize = sizeof (data) - sizeof (wchar_t), type = 0;
        const auto result = RegEnumValueW (drivers32, index, name, &nameLength, nullptr, &type,
                                           reinterpret_cast<BYTE*> (data), &dataSize);

        if (result == ERROR_NO_MORE_ITEMS)
            return false;

        // A value too long for a driver's file name is no MIDI entry.
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;

        if (juce::String (name).startsWithIgnoreCase ("midi")
            && juce::String (data).trim().equalsIgnoreCase ("wdmaud2.drv"))
            return true;
    }
}
#endif
} // namespace

MidiStack::Kind MidiStack::classify (const WindowsSettings& settings) noexcept
{
    // A missing UseLegacyMidi does not ask for legacy; 0 or 2 leave the new service possible as
    // well.
    const bool legacyAskedFor = settings.useLegacyMidi.has_value() && *settings.useLegacyMidi == 1;

    // All four must hold: installed, enabled and listed but with UseLegacyMidi 1 still gives
    // legacy.
    if (settings.serviceInstalled && ! settings.serviceDisabled && settings.newDriverListed && ! legacyAskedFor)
        return Kind::windowsMidiServices;

    return Kind::windowsLegacy;
}

void MidiStack::startDetecting()
{
    // Holding the lock across the validity check and the assignment makes two first callers start
    // one thread, not two.
    const std::lock_guard<std::mutex> lock (detectionLock());

    if (detection().valid())
        return;

    // A thread of its own rather than std::async, whose future would make
    // the program's exit wait for a registry that does not answer.
    std::packaged_task<Kind()> task (detectNow);
    // Shared, so any number of callers can wait on and get the same answer.
    detection() = task.get_future().share();
    std::thread (std::move (task)).detach();
}

namespace
{
// Copies the future out under the lock, so callers wait on it without holding the lock and
// blocking startDetecting for others.
std::shared_future<MidiStack::Kind> detectionStarted()
{
    MidiStack::startDetecting();
    const std::lock_guard<std::mutex> lock (detectionLock());
    return detection();
}
} // namespace

// Blocks until the detection thread answers, however long that takes.
MidiStack::Kind MidiStack::current() { return detectionStarted().get(); }

std::optional<MidiStack::Kind> MidiStack::known (int waitMs)
{
    const auto answer = detectionStarted();

    // With waitMs 0 this only checks whether the answer is already there.
    if (answer.wait_for (std::chrono::milliseconds (waitMs)) != std::future_status::ready)
        return std::nullopt;

    return answer.get();
}

juce::String MidiStack::pathName (Kind kind)
{
    switch (kind)
    {
        case Kind::windowsMidiServices:
            return "winmm-midi-services";
        case Kind::windowsLegacy:
            return "winmm-legacy";
        case Kind::alsa:
            break;
    }

    return {};
}

juce::String MidiStack::describe (Kind kind)
{
    switch (kind)
    {
        case Kind::windowsMidiServices:
            return "WinMM through Windows MIDI Services (the new MIDI stack of Windows 11)";
        case Kind::windowsLegacy:
            return "WinMM on the legacy MIDI stack";
        case Kind::alsa:
            break;
    }

    // Reached only for alsa.
    return "ALSA (a sound card's MIDI port through its raw MIDI device, any other port through the sequencer)";
}

juce::String MidiStack::serviceName (std::optional<Kind> kind)
{
    if (! kind.has_value())
        return "the MIDI service";

    if (*kind == Kind::alsa)
        return "the ALSA sequencer";

    return "the MIDI service (" + describe (*kind) + ")";
}

#if JUCE_WINDOWS
MidiStack::WindowsSettings MidiStack::readWindowsSettings()
{
    WindowsSettings settings;

    // The service's start type, where the service manager keeps it: readable
    // by any user, unlike the manager's own configuration query on some
    // locked-down machines. 4 is SERVICE_DISABLED.
    if (const auto service = openKey (L"SYSTEM\\CurrentControlSet\\Services\\midisrv"))
    {
        settings.serviceInstalled = true;
        // A missing or non-DWORD Start leaves the service counted as enabled.
        settings.serviceDisabled = readDword (service, L"Start") == std::optional<DWORD> (SERVICE_DISABLED);
        RegCloseKey (service);
    }

    if (const auto drivers32 = openKey (L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32"))
    {
        // Without a readable Drivers32 key newDriverListed stays false, which classify turns into
        // legacy.
        settings.newDriverListed = listsNewDriver (drivers32);

        if (const auto value = readDword (drivers32, L"UseLegacyMidi"))
            settings.useLegacyMidi = (juce::uint32) *value;

        RegCloseKey (drivers32);
    }

    return settings;
}
#endif
