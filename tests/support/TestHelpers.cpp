/*
 * Support code for the tests: message-loop pumping, a fake MIDI port directory whose ports log
 * every open, close and send, delays that hold its scans and opens, a rawmidi device that models a
 * kernel buffer, a link that records sends and can fail, stall or hang them, SysEx image builders,
 * and a panel harness that records boxes and outcome lines. PortLog and ScanDelay are held through
 * shared pointers so ports and threads left behind can still write to them after a directory is
 * gone. FakePortDirectory answers scans and opens from a locked device list, and each port it
 * opens reports into the shared PortLog.
 */
#include "TestHelpers.h"

#include "firmware/FirmwareImage.h"

#include <cerrno>

// Dispatches messages in 5 ms slices; on the deadline the condition is checked once more, so one
// that came true during the last slice still counts.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

// Posts a marker and pumps until it runs; because messages run in posting order, everything posted
// before is handled by then.
void pumpPostedMessages()
{
    // Messages are handled in the order they were posted.
    auto handled = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    pumpUntil ([&] { return *handled; });
}

std::vector<juce::String> PortLog::getEvents()
{
    // Copies under the lock, giving the caller a snapshot while ports on other threads keep
    // appending.
    const juce::ScopedLock sl (lock);
    return events;
}

std::vector<std::vector<juce::uint8>> PortLog::getMessages()
{
    const juce::ScopedLock sl (lock);
    return messages;
}

namespace
{
// Each instance logs its open and close and keeps openPorts in the shared log accurate; the log is
// shared so it outlives the port.
class FakePort : public MidiOutputPort
{
public:
    FakePort (int positionToUse, std::shared_ptr<PortLog> logToUse, int failAfter)
        : position (positionToUse), log (std::move (logToUse)), failSendsAfter (failAfter)
    {
        const juce::ScopedLock sl (log->lock);
        log->events.push_back ("open " + juce::String (position));
        ++log->openPorts;
    }

    ~FakePort() override
    {
        const juce::ScopedLock sl (log->lock);
        log->events.push_back ("close " + juce::String (position));
        --log->openPorts;
    }

    // A send on a port after it was closed would be a use after free in the
    // real service; here it is one too, which AddressSanitizer reports. A flag
    // of the port's own could not tell, as it is freed with the port.
    bool sendMessageNow (const juce::uint8* data, int numBytes) override
    {
        const juce::ScopedLock sl (log->lock);

        // failSendsAfter 1 lets the first send through and fails every later one; -1 never fails
        // on count, but sendsFail fails every port at once.
        if ((failSendsAfter >= 0 && sent >= failSendsAfter) || log->sendsFail)
        {
            noteProblem (log->failWith);
            return false;
        }

        // Counts successful sends only, so a port that failed keeps failing.
        ++sent;
        log->events.push_back ("send " + juce::String (position) + " " + juce::String (numBytes));
        log->messages.emplace_back (data, data + numBytes);
        log->sendTimesMs.push_back (juce::Time::getMillisecondCounterHiRes());
        return true;
    }

private:
    int position;
    std::shared_ptr<PortLog> log;
    int failSendsAfter;
    int sent = 0;
};
} // namespace

// Starts released, so scans pass straight through until holdScans.
ScanDelay::ScanDelay() { released.signal(); }

void ScanDelay::holdScans (int maximumMs)
{
    holdMs = maximumMs;
    // Manual-reset event: once reset, every scan waits until release or holdMs.
    released.reset();
}

void ScanDelay::release() { released.signal(); }

void ScanDelay::wait()
{
    // A zero wait just polls whether scans are released.
    if (released.wait (0))
        return;

    ++scansHeld;
    released.wait (holdMs);
    // Counted whether release came or holdMs ran out.
    ++scansAnswered;
}

FakePortDirectory::FakePortDirectory (juce::StringArray names, std::shared_ptr<PortLog> logToUse)
    : log (std::move (logToUse))
{
    setPorts (names);
}

// The delay is shared and outlives the directory, so a scan left behind can see it has gone.
FakePortDirectory::~FakePortDirectory() { delay->directoryGone = true; }

juce::Array<juce::MidiDeviceInfo> FakePortDirectory::scanOutputs()
{
    // Counted before waiting, so held scans show in getScanCount; the lock is taken only after the
    // wait, so a held scan never blocks setPorts.
    ++scans;
    delay->wait();
    const juce::ScopedLock sl (lock);
    return devices;
}

juce::String FakePortDirectory::findServiceProblem()
{
    const juce::ScopedLock sl (lock);
    return serviceProblem;
}

bool FakePortDirectory::followChanges (std::function<void()> changedToCall)
{
    // The callback is kept only when tellsOfChanges is set; otherwise no change is ever reported.
    changed = tellsOfChanges ? std::move (changedToCall) : nullptr;
    return tellsOfChanges;
}

void FakePortDirectory::setServiceProblem (const juce::String& problem)
{
    const juce::ScopedLock sl (lock);
    serviceProblem = problem;

    // Called with the lock held; JUCE critical sections are re-entrant, so a callback that scans
    // on the same thread does not deadlock.
    if (changed)
        changed();
}

void FakePortDirectory::setPorts (const juce::StringArray& names)
{
    const juce::ScopedLock sl (lock);
    juce::Array<juce::MidiDeviceInfo> next;
    // A new generation per call: setPorts({"A"}) gives "A#1"; removing A then listing it again two
    // calls later gives "A#3", as a replugged device.
    ++generation;

    for (const auto& name : names)
    {
        // Looked up in the list still current, so a name that stays keeps its old identifier.
        auto identifier = identifierOf (name);

        if (identifier.isEmpty())
            identifier = name + "#" + juce::String (generation);

        next.add ({ name, identifier });
    }

    devices = next;

    if (changed)
        changed();
}

juce::String FakePortDirectory::identifierOf (const juce::String& name) const
{
    const juce::ScopedLock sl (lock);

    for (const auto& device : devices)
        if (device.name == name)
            return device.identifier;

    return {};
}

OpenResult FakePortDirectory::openOutput (const juce::MidiDeviceInfo& device)
{
    // Applies the open delay before the lookup, then marks every result, failure or not, with the
    // "fake" path.
    openDelay->wait();

    // Every answer names its path, as the real directory's do.
    auto result = openListed (device);
    result.path = "fake";
    return result;
}

OpenResult FakePortDirectory::openListed (const juce::MidiDeviceInfo& device)
{
    int position = -1;

    {
        const juce::ScopedLock sl (lock);

        // Matches by identifier, not name, so a port replugged since the link listed it is
        // reported gone.
        for (int i = 0; i < devices.size(); ++i)
            if (devices.getReference (i).identifier == device.identifier)
                position = i;
    }

    {
        // The directory lock is released before the log lock is taken; a request for an unknown
        // device logs position -1.
        const juce::ScopedLock sl (log->lock);
        log->events.push_back ("request " + juce::String (position));
    }

    if (position < 0)
        return OpenResult::failure (OpenProblem::gone);

    // Checks run in order: gone, a refusal by name, a failing position, then a port is made.
    if (const auto problem = openProblems.find (device.name); problem != openProblems.end())
        return OpenResult::failure (problem->second, "refused by the test");

    if (failingPositions.contains (position))
        return OpenResult::failure (OpenProblem::failed);

    OpenResult result;
    // A custom makePort bypasses FakePort, so the log sees only the request.
    result.port = makePort ? makePort (position) : std::make_unique<FakePort> (position, log, failSendsAfter);
    return result;
}

FakeRawMidiDevice::FakeRawMidiDevice (std::shared_ptr<State> stateToUse) : state (std::move (stateToUse)) {}

FakeRawMidiDevice::~FakeRawMidiDevice()
{
    // Models a slow close before the device counts as closed.
    if (state->closeMs > 0)
        juce::Thread::sleep (state->closeMs);

    state->closed = true;
}

// Called with the state lock held; moves up to bytesPerPoll bytes from the buffer to the device:
// 100 buffered at 40 per poll leaves 60.
void FakeRawMidiDevice::moveToDevice()
{
    const auto n = juce::jmin (state->buffered, state->bytesPerPoll.load());
    state->taken.insert (state->taken.end(), pending.begin(), pending.begin() + (std::ptrdiff_t) n);
    pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) n);
    state->buffered -= n;

    if (state->taken.size() >= state->unplugAfterTaken)
        state->unplugged = true;

    // Reaching stallAfterTaken zeroes the rate, so later polls take nothing and waits sleep their
    // full time.
    if (state->taken.size() >= state->stallAfterTaken)
        state->bytesPerPoll = 0;
}

long FakeRawMidiDevice::write (const juce::uint8* data, size_t count)
{
    const juce::ScopedLock sl (state->lock);

    if (state->unplugged)
        return -ENODEV;

    if (state->dropped)
        ++state->writesAfterDrop;

    // A partial write takes only the free room: 4000 of 4096 buffered and 200 offered accepts 96.
    const auto n = juce::jmin (count, state->bufferBytes - state->buffered);
    pending.insert (pending.end(), data, data + n);
    state->buffered += n;
    return (long) n;
}

long FakeRawMidiDevice::freeSpace()
{
    const juce::ScopedLock sl (state->lock);

    if (state->unplugged)
        return -ENODEV;

    // Every query for room first lets the device take its share.
    moveToDevice();
    return (long) (state->bufferBytes - state->buffered);
}

size_t FakeRawMidiDevice::bufferSize() const { return state->bufferBytes; }

int FakeRawMidiDevice::waitForSpace (int timeoutMs)
{
    ++state->waits;
    // Like poll: the wait lasts its time out unless the device makes room.
    if (state->bytesPerPoll == 0)
        juce::Thread::sleep (timeoutMs);

    return state->unplugged ? -ENODEV : 0;
}

int FakeRawMidiDevice::drain() { return state->unplugged ? -ENODEV : 0; }

// Discards what the device has not yet taken and marks the device dropped, so later writes are
// counted.
void FakeRawMidiDevice::drop()
{
    const juce::ScopedLock sl (state->lock);
    pending.clear();
    state->buffered = 0;
    state->dropped = true;
    ++state->drops;
}

int RecordingLink::sendMessage (const juce::uint8* data, int length)
{
    // Arrival is stamped before any stall, hold or lag, so sendTimes show when the worker called.
    const auto arrivedMs = juce::Time::getMillisecondCounterHiRes();
    const auto stampedMs = workerClock ? workerClock() : arrivedMs;

    if (stallMs > 0)
        juce::Thread::sleep (stallMs);

    // The hold comes outside the lock, so the getters still answer while a send hangs; the event
    // is manual-reset, so after releaseHeldSend no later send is held.
    if (holdAfterMessages >= 0 && (int) getMessageCount() >= holdAfterMessages)
    {
        holdingASend = true;
        heldSendReleased.wait (-1);
        holdingASend = false;
    }

    if (handOffLagMs)
        juce::Thread::sleep (handOffLagMs (getMessageCount()));

    const auto handOffMs = juce::Time::getMillisecondCounterHiRes();
    const juce::ScopedLock sl (lock);

    // Compared with recorded messages; failed sends are not recorded, so every send after the
    // threshold fails.
    if (failAfterMessages >= 0 && (int) messages.size() >= failAfterMessages)
        return sendFailed;

    messages.emplace_back (data, data + length);
    sendTimes.push_back (arrivedMs);
    workerSendTimes.push_back (stampedMs);
    enabledAtSends.push_back (isEnabledOnAnyThread());

    // Hand-off times are kept, and told to the worker, only when a lag function is set.
    if (handOffLagMs)
    {
        handOffTimes.push_back (handOffMs);
        setLastHandOffMs (handOffMs);
    }

    return sendOk;
}

std::vector<double> RecordingLink::getHandOffTimes()
{
    const juce::ScopedLock sl (lock);
    return handOffTimes;
}

std::vector<bool> RecordingLink::getEnabledAtSends()
{
    const juce::ScopedLock sl (lock);
    return enabledAtSends;
}

std::vector<std::vector<juce::uint8>> RecordingLink::getMessages()
{
    const juce::ScopedLock sl (lock);
    return messages;
}

std::vector<double> RecordingLink::getSendTimes()
{
    const juce::ScopedLock sl (lock);
    return sendTimes;
}

std::vector<double> RecordingLink::getWorkerSendTimes()
{
    const juce::ScopedLock sl (lock);
    return workerSendTimes;
}

size_t RecordingLink::getMessageCount()
{
    const juce::ScopedLock sl (lock);
    return messages.size();
}

UserAlert::Function AlertLog::recorder()
{
    // Captures this: the AlertLog must outlive the function.
    return [this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) {
        entries.push_back ({ icon, title, message });
    };
}

std::vector<juce::uint8> builtInImageBytes()
{
    auto image = FirmwareImage::createBuiltIn();
    return { image->data, image->data + image->size };
}

// Each length L gives F0, L-2 data bytes and F7, with the data counter running on across messages:
// {4, 3} gives F0 00 01 F7 F0 02 F7; a length below 2 still gives F0 F7.
std::vector<juce::uint8> makeImage (const std::vector<int>& messageLengths)
{
    std::vector<juce::uint8> bytes;
    juce::uint8 next = 0;

    for (auto length : messageLengths)
    {
        bytes.push_back (0xF0);

        for (int i = 0; i < length - 2; ++i)
            bytes.push_back (next++ & 0x7F);

        bytes.push_back (0xF7);
    }

    return bytes;
}

std::vector<juce::uint8> sysexMessage (size_t length)
{
    // Never shorter than 2; data bytes are i mod 0x7F, so a 40-byte message carries 01 to 26
    // between F0 and F7.
    std::vector<juce::uint8> bytes (juce::jmax ((size_t) 2, length));

    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (juce::uint8) (i % 0x7F);

    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

OutcomeLine::Sink LineLog::recorder (AlertLog& alerts)
{
    // Records how many boxes had been shown when each line came; the alerts log is held by
    // reference and must outlive the sink.
    return [this, &alerts] (const juce::String& line) { entries.push_back ({ line, alerts.entries.size() }); };
}

bool waitForOutputList (MidiInterfaceClass& link)
{
    if (! pumpUntil ([&link] { return link.hasOutputList(); }))
        return false;

    // The first list's broadcast was posted before this.
    pumpPostedMessages();
    return true;
}

Panel::Panel (const juce::String& commandLine, juce::StringArray portNames,
              std::function<void (FakePortDirectory&)> prepare, int outputListWaitMs)
{
    // prepare runs before the panel exists, so its settings apply from the first scan.
    auto directory = std::make_unique<FakePortDirectory> (portNames, log);

    if (prepare)
        prepare (*directory);

    // Read before the directory is moved into the panel; with scans held no list would come, so
    // the wait is skipped.
    const bool held = directory->delay->isHolding();
    panel = std::make_unique<ContentComp> (CommandLineOptions (commandLine), std::move (directory), alerts.recorder(),
                                           lines.recorder (alerts), outputListWaitMs);
    panel->setSize (650, 374);

    if (! held)
        waitForOutputList (panel->getMidiInterface());
}

// Destroys the panel while the logs it records into still exist.
Panel::~Panel() { panel.reset(); }

juce::String Panel::onlyLine()
{
    // What a test compares with the line it expects: anything else reads as
    // a mismatch that says what went wrong.
    if (lines.entries.size() != 1)
        return "(" + juce::String ((int) lines.entries.size()) + " outcome lines)";

    // A line printed after a box would have appeared only once the user dismissed it.
    if (lines.entries[0].boxesBefore != 0)
        return "(printed after a box that waits for the user) " + lines.entries[0].line;

    return lines.entries[0].line;
}

TempImage::TempImage (const std::vector<juce::uint8>& bytes, const char* name)
{
    // The temporary file's path serves as a folder holding the image under the given name; the
    // destructor removes that folder and its contents.
    file = dir.getFile().getChildFile (name);
    dir.getFile().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
}

TempImage::~TempImage() { dir.getFile().deleteRecursively(); }
