#pragma once

#include "midi/InterfaceBaseClass.h"
#include "midi/MidiInterfaceClass.h"
#include "midi/MidiPortDirectory.h"
#include "midi/RawMidiDevice.h"
#include "run/OutcomeLine.h"
#include "ui/ContentComp.h"
#include "ui/UserAlert.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

/** Runs the message loop until condition holds or timeoutMs pass; returns
    whether it held. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

/** Runs the message loop for this long. */
void pumpFor (int milliseconds);

/** Runs the message loop until everything posted to it before this call has
    been handled: a click that Button::triggerClick posted, say. */
void pumpPostedMessages();

/** What a fake port directory saw: opens, closes and the bytes of each send. */
struct PortLog
{
    juce::CriticalSection lock;
    std::vector<juce::String> events; // "request 0", "open 0", "close 0", "send 0 <length>"
    std::vector<std::vector<juce::uint8>> messages;
    std::vector<double> sendTimesMs;
    int openPorts = 0;

    /** Every open port's sends fail from now on, for this reason (as with
        an unplugged device, unless a test says otherwise). */
    std::atomic<bool> sendsFail { false };
    std::atomic<SendProblem> failWith { SendProblem::portGone };

    std::vector<juce::String> getEvents();
    std::vector<std::vector<juce::uint8>> getMessages();
};

/** Holds a fake directory's scans, as a MIDI service that is slow to answer
    does: from holdScans on, each scan waits until release, or at most for the
    time given. Outlives the directory, whose end it records, so that a test
    can tell when a scan left behind by its link has let go of it. */
class ScanDelay
{
public:
    ScanDelay();

    void holdScans (int maximumMs);
    void release();
    bool isHolding() const { return ! released.wait (0); }

    /** Called by each scan. */
    void wait();

    std::atomic<int> scansHeld { 0 }; // scans that began to wait
    std::atomic<int> scansAnswered { 0 }; // held scans that returned
    std::atomic<bool> directoryGone { false };

private:
    juce::WaitableEvent released { true };
    std::atomic<int> holdMs { 0 };
};

/** A MIDI service with the given port names, whose list can change while it
    is used (scans come from the link's scanning thread). Ports whose
    position is in failingPositions, or whose name is in openProblems, cannot
    be opened; failSendsAfter makes a port report a failed send once that
    many messages were taken. makePort, when set, makes the port that an open
    returns (the log then sees only the request). Those four are read on the
    message thread only. A service problem, when not empty, is what
    findServiceProblem answers, as for a MIDI service that cannot be
    reached. With tellsOfChanges set before a link follows it, it tells the
    link of every change of its ports or service, as the system's directory
    does on Linux; those changes must then be made on the message thread. */
class FakePortDirectory : public MidiPortDirectory
{
public:
    FakePortDirectory (juce::StringArray names, std::shared_ptr<PortLog> log);
    ~FakePortDirectory() override;

    juce::Array<juce::MidiDeviceInfo> scanOutputs() override;
    OpenResult openOutput (const juce::MidiDeviceInfo& device) override;
    juce::String findServiceProblem() override;
    bool followChanges (std::function<void()> changed) override;

    /** Replaces the list, as when devices are plugged in or out. A name that
        stays keeps its identifier; one that comes back gets a new one, as a
        replugged device does. */
    void setPorts (const juce::StringArray& names);

    void setServiceProblem (const juce::String& problem);

    /** The identifier the port with this name has now. */
    juce::String identifierOf (const juce::String& name) const;

    /** Scans begun so far. */
    int getScanCount() const noexcept { return scans; }

    bool tellsOfChanges = false;
    juce::Array<int> failingPositions;
    std::map<juce::String, OpenProblem> openProblems;
    int failSendsAfter = -1;
    std::function<std::unique_ptr<MidiOutputPort> (int position)> makePort;
    const std::shared_ptr<ScanDelay> delay = std::make_shared<ScanDelay>();
    /** Holds each open as delay holds each scan. */
    const std::shared_ptr<ScanDelay> openDelay = std::make_shared<ScanDelay>();

private:
    OpenResult openListed (const juce::MidiDeviceInfo& device);

    juce::CriticalSection lock;
    juce::Array<juce::MidiDeviceInfo> devices;
    juce::String serviceProblem;
    std::shared_ptr<PortLog> log;
    int generation = 0;
    std::atomic<int> scans { 0 };
    std::function<void()> changed;
};

/** Runs the message loop until the link has its first output list and its
    listeners have heard of it (a panel's automatic update has started, or
    said why not); returns whether it came. */
bool waitForOutputList (MidiInterfaceClass& link);

/** A rawmidi device for AlsaRawMidiOutputPort's real waiting code: a buffer
    of bufferBytes that the device empties at bytesPerPoll bytes each time
    the port asks how much room there is (0: it takes nothing, as a stalled
    pedal). unplugged makes every call fail as after an unplug. Thread-safe:
    the port runs on the upload thread. */
class FakeRawMidiDevice : public RawMidiDevice
{
public:
    struct State
    {
        juce::CriticalSection lock;
        size_t bufferBytes = 4096;
        size_t buffered = 0;
        std::atomic<size_t> bytesPerPoll { 0 };
        std::atomic<bool> unplugged { false };
        /** The device is unplugged once it has taken this many bytes. */
        size_t unplugAfterTaken = std::numeric_limits<size_t>::max();
        /** The device stops taking data once it has taken this many bytes. */
        size_t stallAfterTaken = std::numeric_limits<size_t>::max();
        std::vector<juce::uint8> taken; // what reached the device
        std::atomic<int> waits { 0 };
        std::atomic<int> drops { 0 };
        std::atomic<int> writesAfterDrop { 0 };
        bool dropped = false;
        /** How long closing the device takes, and whether it is closed. */
        int closeMs = 0;
        std::atomic<bool> closed { false };
    };

    explicit FakeRawMidiDevice (std::shared_ptr<State> state);
    ~FakeRawMidiDevice() override;

    long write (const juce::uint8* data, size_t count) override;
    long freeSpace() override;
    size_t bufferSize() const override;
    int waitForSpace (int timeoutMs) override;
    int drain() override;
    void drop() override;

private:
    void moveToDevice();

    std::shared_ptr<State> state;
    std::vector<juce::uint8> pending;
};

/** A link that records every message the worker hands it, with the time of
    each send on the high-resolution counter as the link saw it and, when
    given a worker clock, as the worker stamped it. */
class RecordingLink : public InterfaceBaseClass
{
public:
    int sendMessage (const juce::uint8* data, int length) override;
    bool isReady() override { return ready; }
    int getPreferredHeight() override { return 50; }
    void selectOutput (int) override {}

    std::vector<std::vector<juce::uint8>> getMessages();
    std::vector<double> getSendTimes();
    std::vector<double> getWorkerSendTimes();
    /** For each send, whether the link was enabled when it came. */
    std::vector<bool> getEnabledAtSends();

    /** Read inside sendMessage, on the worker's thread. */
    std::function<double()> workerClock;

    /** How long the device takes to take the first bytes of message n: the
        send's hand-off is stamped after that (and told to the worker). */
    std::function<int (size_t n)> handOffLagMs;
    std::vector<double> getHandOffTimes();
    size_t getMessageCount();

    std::atomic<bool> ready { true };
    std::atomic<int> failAfterMessages { -1 };
    std::atomic<int> stallMs { 0 };

    /** Once this many messages were taken, a send never returns, whatever
        asks it to stop, until releaseHeldSend: a driver call that hangs. */
    std::atomic<int> holdAfterMessages { -1 };
    std::atomic<bool> holdingASend { false };
    void releaseHeldSend() { heldSendReleased.signal(); }

private:
    juce::CriticalSection lock;
    std::vector<std::vector<juce::uint8>> messages;
    std::vector<double> sendTimes;
    std::vector<double> workerSendTimes;
    std::vector<double> handOffTimes;
    std::vector<bool> enabledAtSends;
    juce::WaitableEvent heldSendReleased { true };
};

/** Records what the user would have been shown. */
struct AlertLog
{
    struct Entry
    {
        juce::MessageBoxIconType icon;
        juce::String title, message;
    };

    std::vector<Entry> entries;
    UserAlert::Function recorder();
};

/** Counts change callbacks delivered on the message thread. */
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** One send on a thread of its own, as the upload worker makes it, so that
    the thread can be asked to stop while the send waits. result: -1 while
    the send runs, then 1 (sent) or 0 (failed). */
struct SendingThread : public juce::Thread
{
    SendingThread (MidiOutputPort& portToUse, std::vector<juce::uint8> messageToSend)
        : juce::Thread ("Protocol Thread"), port (portToUse), message (std::move (messageToSend))
    {
    }

    void run() override { result = port.sendMessageNow (message.data(), (int) message.size()) ? 1 : 0; }

    MidiOutputPort& port;
    std::vector<juce::uint8> message;
    std::atomic<int> result { -1 };
};

/** One SysEx message of this length: F0, data bytes below 0x80, F7. */
std::vector<juce::uint8> sysexMessage (size_t length);

/** The built-in image's bytes. */
std::vector<juce::uint8> builtInImageBytes();

/** Concatenated SysEx messages of the given lengths (each F0 .. F7, data < 0x80). */
std::vector<juce::uint8> makeImage (const std::vector<int>& messageLengths);

/** The outcome lines a panel printed, each with the number of boxes shown
    before it. */
struct LineLog
{
    struct Entry
    {
        juce::String line;
        size_t boxesBefore;
    };

    std::vector<Entry> entries;
    OutcomeLine::Sink recorder (AlertLog& alerts);
};

/** The real panel for a command line, on a fake MIDI service with these
    ports, recording its boxes and outcome lines. It is handed over once its
    output list is there, unless prepare holds the service's scans. */
struct Panel
{
    explicit Panel (const juce::String& commandLine, juce::StringArray portNames = { "A", "B" },
                    std::function<void (FakePortDirectory&)> prepare = {},
                    int outputListWaitMs = AutomaticStart::defaultWaitMs);
    ~Panel();

    void settle() { pumpFor (60); }

    juce::TextButton& update() { return panel->getUpdateButton(); }
    juce::Colour updateColour() { return update().findColour (juce::TextButton::buttonColourId); }

    /** The only line printed so far, which must have come before any box;
        otherwise a text that says what was printed instead. */
    juce::String onlyLine();

    /** Gives the panel up, for a window that takes it over. */
    std::unique_ptr<ContentComp> release() { return std::move (panel); }

    std::shared_ptr<PortLog> log = std::make_shared<PortLog>();
    AlertLog alerts;
    LineLog lines;
    std::unique_ptr<ContentComp> panel;
};

/** A firmware file with these bytes, removed with its folder at the end. */
struct TempImage
{
    explicit TempImage (const std::vector<juce::uint8>& bytes, const char* name = "Other Pedal.syx");
    ~TempImage();

    juce::TemporaryFile dir;
    juce::File file;
};
