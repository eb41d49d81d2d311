#pragma once

#include "midi/MidiPortDirectory.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

/** Opens and closes MIDI output ports on a thread of its own, one request at
    a time in the order they were made, so that a MIDI service slow to
    answer never holds the message thread: opening a port asks the service
    for it again, which on Windows' new MIDI service can take seconds, and a
    driver may take as long to let go of a port.

    Whoever asks waits for the answer a short while: a service that answers
    within it is as if asked directly. A later answer to an open reaches the
    receiver on the message thread, with the ticket it was asked with. The
    directory is shared with the thread, so that a request which outlives
    the opener still has what it asks. */
class MidiPortOpener : private juce::AsyncUpdater
{
public:
    using Receiver = std::function<void (int ticket, OpenResult result)>;

    /** How long a request is waited for on the message thread: a healthy
        service answers within milliseconds, and a window held longer than
        this would be felt. */
    static constexpr int answerWaitMs = 250;

    /** How long the destructor waits for the ports it was handed to close.
        A close that takes longer ends on its thread: the program must be
        able to end while the service does not answer. */
    static constexpr int stopTimeoutMs = 500;

    MidiPortOpener (std::shared_ptr<MidiPortDirectory> directory, Receiver receiver);

    /** Closes what it was handed first, within stopTimeoutMs; no answer
        arrives afterwards, and opens not yet made are not made. */
    ~MidiPortOpener() override;

    /** Opens device after every earlier request; the result when it came
        within waitMs, none when it is left to come to the receiver. */
    std::optional<OpenResult> open (const juce::MidiDeviceInfo& device, int ticket, int waitMs = answerWaitMs);

    /** Closes port after every earlier request, waiting at most waitMs. */
    void close (std::unique_ptr<MidiOutputPort> port, int waitMs = answerWaitMs);

private:
    struct Shared;
    struct Request;

    /** Queues the request and waits for it at most waitMs; whether it was done. */
    bool ask (std::shared_ptr<Request> request, int waitMs);

    static void serveUntilStopped (std::shared_ptr<Shared> shared, juce::AsyncUpdater* lateAnswer);
    void handleAsyncUpdate() override;

    Receiver receiver;
    std::shared_ptr<Shared> shared;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPortOpener)
};
