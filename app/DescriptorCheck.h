#pragma once

#include <juce_core/juce_core.h>

/** Asks, before JUCE starts, whether enough files may still be opened for
    the program to run. JUCE opens its descriptors (its message loop's, the
    display connection) without saying when it cannot: under a very low
    `ulimit -n` the program would then run deaf to SIGINT, SIGTERM and SIGHUP,
    or crash on a display that was never opened. Linux and BSD only;
    elsewhere there is always enough. */
class DescriptorCheck
{
public:
    /** What a run opens after this check, with room to spare: JUCE's message
        loop (2), its lock file, the single-instance socket, the display
        connection and the window's watch, the quit signals, the MIDI
        service, a raw MIDI device and its card, the firmware file, and what
        the libraries open for a moment (fonts, X authority, ALSA's
        configuration). */
    static constexpr int neededAtStart = 20;

    /** Empty when `needed` more descriptors can be opened; otherwise how many
        can be, in words for the user. */
    static juce::String findProblem (int needed = neededAtStart);

private:
    DescriptorCheck() = delete;
};
