#pragma once

#include "midi/MidiPortDirectory.h"

#include <iosfwd>

/** Answers --list-outputs: one line per MIDI output port, "N<TAB>name", where
    N is the number --outputid takes for that port and the name is escaped as
    the outcome line escapes its texts (OutcomeLine::escaped), without quotes:
    a name with a tab or a line break in it stays one field of one line. */
class OutputLister
{
public:
    /** Writes the list to out, or a short note to err when there are no
        output ports, and returns 0. When the MIDI service cannot be asked
        (ports.findServiceProblem), nothing is listed: err says why and the
        status is ExitStatus::midiServiceUnavailable, so that a script does
        not take it for a machine without a pedal. When out fails, err says
        so and the status is ExitStatus::listNotWritten: a script must not
        take a list it never got for an empty one. */
    static int list (MidiPortDirectory& ports, std::ostream& out, std::ostream& err);

private:
    OutputLister() = delete;
};
