#pragma once

#include "midi/MidiPortDirectory.h"

#include <iosfwd>
#include <memory>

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
        take a list it never got for an empty one. A service that does not
        answer within waitMs cannot be asked either: its question is left
        to its thread, which shares the directory, and the process must end
        without waiting for it (ProcessExit). */
    static int list (std::shared_ptr<MidiPortDirectory> ports, std::ostream& out, std::ostream& err,
                     int waitMs = answerWaitMs);

    /** As long as an automatic update waits for the service's list. */
    static constexpr int answerWaitMs = 30000;

private:
    OutputLister() = delete;
};
