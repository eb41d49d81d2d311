#include "midi/MidiPortOpener.h"

#include "midi/ServiceThreadState.h"

#include <chrono>
#include <deque>
#include <utility>
#include <vector>

struct MidiPortOpener::Request
{
    /** What to open; none for a close. */
    std::optional<juce::MidiDeviceInfo> device;
    int ticket = 0;
    /** The port to close, and what an open gave. */
    std::unique_ptr<MidiOutputPort> port;
    OpenResult result;
    bool done = false;
    /** Nobody waits any more: an open's answer goes to the receiver. */
    bool waitedFor = true;
};

struct MidiPortOpener::Shared : public ServiceThreadState
{
    explicit Shared (std::shared_ptr<MidiPortDirectory> directoryToAsk) : directory (std::move (directoryToAsk)) {}

    const std::shared_ptr<MidiPortDirectory> directory;
    std::deque<std::shared_ptr<Request>> requests;
    std::vector<std::shared_ptr<Request>> lateAnswers;
};

MidiPortOpener::MidiPortOpener (std::shared_ptr<MidiPortDirectory> directory, Receiver receiverToUse)
    : receiver (std::move (receiverToUse)), shared (std::make_shared<Shared> (std::move (directory))),
      thread (&MidiPortOpener::serveUntilStopped, shared, static_cast<juce::AsyncUpdater*> (this))
{
}

MidiPortOpener::~MidiPortOpener()
{
    // A close the service holds keeps its thread, which owns all it uses.
    shared->stopOrLeave (thread, stopTimeoutMs);
    cancelPendingUpdate();
}

std::optional<OpenResult> MidiPortOpener::open (const juce::MidiDeviceInfo& device, int ticket, int waitMs)
{
    auto request = std::make_shared<Request>();
    request->device = device;
    request->ticket = ticket;

    if (! ask (request, waitMs))
        return std::nullopt;

    return std::move (request->result);
}

void MidiPortOpener::close (std::unique_ptr<MidiOutputPort> port, int waitMs)
{
    if (port == nullptr)
        return;

    auto request = std::make_shared<Request>();
    request->port = std::move (port);
    ask (request, waitMs);
}

bool MidiPortOpener::ask (std::shared_ptr<Request> request, int waitMs)
{
    std::unique_lock<std::mutex> held (shared->lock);
    shared->requests.push_back (request);
    shared->changed.notify_all();

    if (shared->changed.wait_for (held, std::chrono::milliseconds (waitMs), [&] { return request->done; }))
        return true;

    request->waitedFor = false;
    return false;
}

void MidiPortOpener::serveUntilStopped (std::shared_ptr<Shared> shared, juce::AsyncUpdater* lateAnswer)
{
    juce::Thread::setCurrentThreadName ("MIDI port opener");
    std::unique_lock<std::mutex> held (shared->lock);

    for (;;)
    {
        shared->changed.wait (held, [&] { return ! shared->requests.empty() || shared->stopping; });

        if (shared->requests.empty())
            break;

        auto request = shared->requests.front();
        shared->requests.pop_front();

        // Once the opener is going, its ports are still closed, but nothing
        // is opened that nobody would take.
        if (request->device.has_value() && shared->stopping)
            continue;

        held.unlock();

        if (request->device.has_value())
            request->result = shared->directory->openOutput (*request->device);
        else
            request->port.reset();

        held.lock();
        request->done = true;
        shared->changed.notify_all();

        // The opener may be gone once it has said stop; until then it cannot
        // go, as its destructor takes this lock first.
        if (request->device.has_value() && ! request->waitedFor && ! shared->stopping)
        {
            shared->lateAnswers.push_back (request);
            lateAnswer->triggerAsyncUpdate();
        }
    }

    shared->finish();
}

void MidiPortOpener::handleAsyncUpdate()
{
    std::vector<std::shared_ptr<Request>> answers;

    {
        const std::lock_guard<std::mutex> held (shared->lock);
        answers.swap (shared->lateAnswers);
    }

    for (auto& answer : answers)
        receiver (answer->ticket, std::move (answer->result));
}
