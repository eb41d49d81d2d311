#pragma once

#include "midi/MidiPortDirectory.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <thread>

/** Asks the MIDI service for its output list on a thread of its own, so that
    a service that is slow to answer never holds the message thread: Windows'
    MIDI service can take seconds to start, and its enumeration has been seen
    to hang, which would freeze the window, its close button included.

    One scan runs at a time; a request made while one runs brings one more
    after it. Each answer reaches the receiver on the message thread. The
    directory is shared with the thread, so that a scan which outlives the
    scanner still has what it asks. */
class OutputListScanner : private juce::AsyncUpdater
{
public:
    /** What one scan found: why the service cannot be reached (empty when it
        answered), and its outputs (none while it cannot be reached). */
    struct Answer
    {
        juce::String serviceProblem;
        juce::Array<juce::MidiDeviceInfo> outputs;
    };

    using Receiver = std::function<void (Answer answer)>;

    /** How long the destructor waits for a scan under way. A scan that takes
        longer is left to end on its thread, and its answer is dropped: the
        program must close within a second while the service does not
        answer, and the ports' closing has its share of that. */
    static constexpr int stopTimeoutMs = 250;

    /** Scans nothing until asked; answers go to receiver. */
    OutputListScanner (std::shared_ptr<MidiPortDirectory> directory, Receiver receiver);

    /** Stops the thread within stopTimeoutMs; no answer arrives afterwards. */
    ~OutputListScanner() override;

    /** Asks for a scan, on the message thread. */
    void requestScan();

private:
    struct Shared;

    static void scanUntilStopped (std::shared_ptr<Shared> shared, juce::AsyncUpdater* answered);
    void handleAsyncUpdate() override;

    Receiver receiver;
    std::shared_ptr<Shared> shared;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputListScanner)
};
