#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Which MIDI stack of the operating system carries the program's sends.

    On Windows 11 WinMM may be served by the new MIDI service (the
    wdmaud2.drv driver talking to the midisrv service) instead of the legacy
    stack. The two send SysEx differently, and firmware updates of USB
    devices fail on the new one for many users; the way out (the legacy
    stack, or the in-box USB Audio driver) is only worth telling a user who
    runs on it, and a support person reading an outcome line must see which
    stack it was. On Linux there is one stack, ALSA, and what matters is the
    path an output took through it (OpenResult::path).
*/
class MidiStack
{
public:
    enum class Kind
    {
        alsa,
        windowsMidiServices, ///< WinMM through the new MIDI service (hybrid mode included)
        windowsLegacy ///< WinMM on the legacy stack
    };

    /** What the registry says about the stack. */
    struct WindowsSettings
    {
        /** The midisrv service is installed; disabled when its start type is. */
        bool serviceInstalled = false;
        bool serviceDisabled = false;
        /** wdmaud2.drv is one of the Drivers32 MIDI entries. */
        bool newDriverListed = false;
        /** UseLegacyMidi under Drivers32: 1 legacy, 0 or 2 (hybrid) the new
            service; none when the value is not there. */
        std::optional<juce::uint32> useLegacyMidi;
    };

    /** The stack these settings put WinMM on: the new service only when it
        is installed and enabled, its driver is listed and the legacy stack
        is not asked for. */
    static Kind classify (const WindowsSettings& settings) noexcept;

    /** Starts finding out which stack runs, on a thread of its own: the
        registry of a busy machine must not hold up the window. */
    static void startDetecting();

    /** The stack, detected once per process; waits for startDetecting's
        answer, or asks now when nothing started it. Never on the message
        thread: a registry that does not answer would hold the window. */
    static Kind current();

    /** The stack when its detection has answered within waitMs (started
        now if nothing started it); none otherwise. */
    static std::optional<Kind> known (int waitMs = 0);

    /** How long the message thread may wait for the detection: it has
        answered long before anything needs it, unless the registry hangs. */
    static constexpr int messageThreadWaitMs = 100;

    /** The outcome line's midi= value for an output reached through WinMM on
        this stack; empty for ALSA, where the output's path says it. */
    static juce::String pathName (Kind kind);

    /** For --version: the stack, in words. */
    static juce::String describe (Kind kind);

    /** The service a user is told did not answer: on Windows with its
        stack, when that is known. */
    static juce::String serviceName (std::optional<Kind> kind);

    /** Where the registry settings live, for the user and support. */
    static constexpr const char* drivers32Key = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";

#if JUCE_WINDOWS
    /** The settings as the registry has them now (the 64-bit view). */
    static WindowsSettings readWindowsSettings();
#endif

private:
    MidiStack() = delete;
};
