/*
 * Asks the port directory, on a detached thread, for a service problem and then for its outputs,
 * and waits up to waitMs for the answer. It then prints either the numbered, escaped port names or
 * one error line on err, and returns the matching exit status.
 */
#include "app/OutputLister.h"

#include "midi/MidiInterfaceClass.h"
#include "midi/MidiStack.h"
#include "run/ExitStatus.h"
#include "run/OutcomeLine.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

namespace
{
struct Answer
{
    std::mutex lock;
    std::condition_variable given;
    bool done = false;
    juce::String serviceProblem;
    juce::Array<juce::MidiDeviceInfo> devices;
};
} // namespace

int OutputLister::list (std::shared_ptr<MidiPortDirectory> ports, std::ostream& out, std::ostream& err, int waitMs)
{
    // Shared with the thread, so an answer that comes after the wait has given up still lands in a
    // live object and not in this stack frame.
    auto answer = std::make_shared<Answer>();

    // Never joined: a service that hangs leaves this thread behind.
    std::thread (
        [answer, ports]
        {
            auto problem = ports->findServiceProblem();
            juce::Array<juce::MidiDeviceInfo> devices;

            if (problem.isEmpty())
                devices = ports->scanOutputs();

            const std::lock_guard<std::mutex> held (answer->lock);
            answer->serviceProblem = problem;
            answer->devices = devices;
            answer->done = true;
            answer->given.notify_all();
        })
        .detach();

    {
        std::unique_lock<std::mutex> held (answer->lock);

        // A timeout counts as a service problem. The seconds print whole when waitMs is a multiple
        // of 1000 (30000 gives "30") and otherwise with one decimal (2500 gives "2.5").
        if (! answer->given.wait_for (held, std::chrono::milliseconds (waitMs), [&] { return answer->done; }))
            answer->serviceProblem =
                MidiStack::serviceName (MidiStack::known (MidiStack::messageThreadWaitMs)) + " did not answer within "
                + (waitMs % 1000 == 0 ? juce::String (waitMs / 1000) : juce::String (waitMs / 1000.0, 1)) + " s";
    }

    if (answer->serviceProblem.isNotEmpty())
    {
        err << "NimboSwUpdater: cannot ask the MIDI service for its outputs: " << answer->serviceProblem.toStdString()
            << std::endl;
        return (int) ExitStatus::midiServiceUnavailable;
    }

    const auto& devices = answer->devices;

    // The number printed is the same one passed to listedName, starting at 1.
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

    // No ports is still success; the note goes to err so that out stays an empty list.
    if (devices.isEmpty())
        err << "No MIDI output ports found." << std::endl;

    return (int) ExitStatus::success;
}
