#include "app/OutputLister.h"

#include "midi/MidiInterfaceClass.h"
#include "ui/ExitStatus.h"
#include "ui/OutcomeLine.h"

#include <ostream>

int OutputLister::list (MidiPortDirectory& ports, std::ostream& out, std::ostream& err)
{
    if (const auto serviceProblem = ports.findServiceProblem(); serviceProblem.isNotEmpty())
    {
        err << "NimboSwUpdater: cannot ask the MIDI service for its outputs: " << serviceProblem.toStdString()
            << std::endl;
        return (int) ExitStatus::midiServiceUnavailable;
    }

    const auto devices = ports.scanOutputs();

    for (int i = 0; i < devices.size(); ++i)
        out << (i + 1) << '\t'
            << OutcomeLine::escaped (MidiInterfaceClass::listedName (devices.getReference (i), i + 1)).toStdString()
            << '\n';

    // A full disk or a closed pipe shows only here, when the buffer goes out.
    out.flush();

    if (! out)
    {
        err << "NimboSwUpdater: the list of MIDI outputs could not be written to stdout." << std::endl;
        return (int) ExitStatus::listNotWritten;
    }

    if (devices.isEmpty())
        err << "No MIDI output ports found." << std::endl;

    return (int) ExitStatus::success;
}
