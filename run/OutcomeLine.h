#pragma once

#include "run/UpdateAttempt.h"

#include <functional>

/** The one line on stdout that tells a script or a log how an automatic
    update attempt ended, for example (one line):

        NimboSwUpdater: outcome=completed status=0 image="Tremoran Roduza Delay"
        version="1.0.01" revision=473 size=295325 sha256=<64 hex digits> file=-
        output=2 output_name="Pedal MIDI 1" messages=495 bytes=295325
        midi=alsa-rawmidi reason=-

    Fields come in this order, separated by one blank; each is key=value.
    A text value is in double quotes, with backslash, double quote and
    control characters escaped (\\ \" \t \n \r, \xHH below U+0080, \uHHHH
    for U+0080..U+009F, the separators U+2028 and U+2029, the bidirectional
    controls and U+FEFF); a value that does not exist is a bare '-'. status is the exit status the run gets if this
    attempt is its last.
*/
class OutcomeLine
{
public:
    /** Where the lines go: the program writes them to stdout, tests record them. */
    using Sink = std::function<void (const juce::String& line)>;

    /** Writes each line to stdout at once, so a script that reads the
        output sees it while the window is still open; within a bound
        (StreamLineWriter), and when it cannot, says so on stderr. */
    static Sink standardOutput();

    /** The line for this attempt, without a line break. */
    static juce::String format (const UpdateAttempt& attempt);

    /** The outcome word: completed, unusable-file, refused-image, no-output,
        output-busy, output-not-opened, send-failed, closed, usage-error or display-lost. */
    static const char* wordFor (UpdateAttempt::Ending ending) noexcept;

    /** The reason word: '-' for none (a completed update), otherwise as the
        README's table of reasons lists them. */
    static const char* wordFor (UpdateAttempt::Reason reason) noexcept;

    /** The attempt's reason, or the usual one for its ending when it gave none. */
    static UpdateAttempt::Reason reasonOf (const UpdateAttempt& attempt) noexcept;

    /** The midi= value: how the output was reached (alsa-rawmidi,
        alsa-sequencer), or on Windows the stack WinMM runs on
        (winmm-midi-services, winmm-legacy); '-' when not known. */
    static juce::String midiFieldOf (const UpdateAttempt& attempt);

    /** text in double quotes, escaped so that the line stays one line. */
    static juce::String quoted (const juce::String& text);

    /** text with backslash, double quote and control characters escaped as
        in quoted, without the quotes: a text a line-based reader can take
        back whatever the text holds. */
    static juce::String escaped (const juce::String& text);

    /** text with what would break or reorder a line escaped as in escaped,
        quotes and backslashes as they are: for a message that names what
        the user gave (a Windows path keeps its backslashes). */
    static juce::String readable (const juce::String& text);

private:
    static juce::String escape (const juce::String& text, bool quotesAndBackslashes);

    OutcomeLine() = delete;
};
