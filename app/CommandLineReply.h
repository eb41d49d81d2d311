#pragma once

#include "run/CommandLineOptions.h"

#include <iosfwd>
#include <optional>

/** What the program answers from its command line alone, before it looks
    for a display or the MIDI service: --help, --version, a line that cannot
    be followed, and what a person's line holds that is ignored. */
class CommandLineReply
{
public:
    /** The exit status when these options have been answered here (the text
        written to out or err), nothing when the program goes on. A line that
        cannot be followed starts nothing: err says why, and with
        --autoupdate out gets the outcome line a script waits for. What a
        person's line holds that is ignored, err says, and the program goes
        on. */
    static std::optional<int> answer (const CommandLineOptions& options, std::ostream& out, std::ostream& err);

    /** "NimboSwUpdater <version> (<application name>)" and the built-in image. */
    static juce::String versionText();

private:
    CommandLineReply() = delete;
};
