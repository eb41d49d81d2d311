/*
 * Runs directory scans on a worker thread and hands each answer to the receiver on the message
 * thread. requestScan sets a flag under the shared lock, and the worker clears it before scanning.
 * The answer is parked in Shared and posted with an async update, which takes it under the lock.
 * Shared is held by the thread too, so it outlives a scanner whose scan hangs.
 */
#include "midi/OutputListScanner.h"

#include "midi/ServiceThreadState.h"

#include <optional>

struct OutputListScanner::Shared : public ServiceThreadState
{
    explicit Shared (std::shared_ptr<MidiPortDirectory> directoryToAsk) : directory (std::move (directoryToAsk)) {}

    const std::shared_ptr<MidiPortDirectory> directory;
    bool scanRequested = false;
    std::optional<Answer> answer;
};

namespace
{
// Asks for the service problem first and scans only when it is empty, so an unreachable service
// yields no list rather than a misleading empty one.
OutputListScanner::Answer scan (MidiPortDirectory& directory)
{
    OutputListScanner::Answer answer;
    answer.serviceProblem = directory.findServiceProblem();

    if (answer.serviceProblem.isEmpty())
        answer.outputs = directory.scanOutputs();

    return answer;
}
} // namespace

OutputListScanner::OutputListScanner (std::shared_ptr<MidiPortDirectory> directory, Receiver receiverToUse)
    : receiver (std::move (receiverToUse)), shared (std::make_shared<Shared> (std::move (directory))),
      thread (&OutputListScanner::scanUntilStopped, shared, static_cast<juce::AsyncUpdater*> (this))
{
}

OutputListScanner::~OutputListScanner()
{
    // A scan the service holds keeps its thread, which owns all it uses.
    shared->stopOrLeave (thread, stopTimeoutMs);
    // Drops an update still queued, so the receiver is not called on a destroyed scanner.
    cancelPendingUpdate();
}

void OutputListScanner::requestScan()
{
    const std::lock_guard<std::mutex> held (shared->lock);
    shared->scanRequested = true;
    shared->changed.notify_all();
}

void OutputListScanner::scanUntilStopped (std::shared_ptr<Shared> shared, juce::AsyncUpdater* answered)
{
    juce::Thread::setCurrentThreadName ("MIDI output list");
    std::unique_lock<std::mutex> held (shared->lock);

    for (;;)
    {
        shared->changed.wait (held, [&] { return shared->scanRequested || shared->stopping; });

        if (shared->stopping)
            break;

        // Cleared before unlocking, so a request during the scan sets it again and brings exactly
        // one more.
        shared->scanRequested = false;
        held.unlock();
        auto answer = scan (*shared->directory);
        held.lock();

        // The scanner may be gone once it has said stop; until then it
        // cannot go, as its destructor takes this lock first.
        if (shared->stopping)
            break;

        // Replaces any answer not yet taken, so the receiver gets only the newest when scans
        // outpace the message thread.
        shared->answer = std::move (answer);
        answered->triggerAsyncUpdate();
    }

    shared->finish();
}

void OutputListScanner::handleAsyncUpdate()
{
    std::optional<Answer> answer;

    {
        const std::lock_guard<std::mutex> held (shared->lock);
        answer.swap (shared->answer);
    }

    // Empty when an earlier update already took the answer.
    if (answer.has_value())
        receiver (std::move (*answer));
}
