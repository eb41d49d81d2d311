#include "midi/WinMmMidiOutputPort.h"
#include "TestHelpers.h"
#include "protocol/BasicSysexProtocolClass.h"

#include <gtest/gtest.h>

#include <tuple>

#include <deque>
#include <thread>

namespace
{
using Finish = WinMmOutputDevice::FinishResult;

/** How the driver answers one message handed to it. */
struct Reply
{
    /** What startMessage returns. */
    int error = 0;
    /** Waits until the driver marks the message done: 0 before the call
        returns, as Windows 11's MIDI service does; -1 never. */
    int doneAfterWaits = 0;
    /** With an error: the driver does not let go of the header. */
    bool keepsHeader = false;
    /** With an error: the connection is stalled, and every later start fails
        at once, as after the MIDI service's time-out. */
    bool stalls = false;
};

constexpr int mmsyserrError = 1;

const Reply doneAtReturn {};
const Reply neverDone { 0, -1 };
const Reply refused { 11 }; // MMSYSERR_INVALPARAM
const Reply refusedKeepingHeader { mmsyserrError, 0, true };
const Reply timedOut { mmsyserrError, 0, false, true };

Reply doneAfter (int waits) { return { 0, waits }; }

/** A WinMM driver as the port sees it: each message is answered as the next
    reply says (the last one stays), and the header is prepared, queued and
    done, or not, as a driver's would be. */
class FakeWinMmDevice : public WinMmOutputDevice
{
public:
    struct State
    {
        juce::CriticalSection lock;
        std::deque<Reply> replies;
        bool doneOnReset = true;
        /** What finishMessage answers for a prepared header, in turn; then
            "still playing" while it is queued and not done. */
        std::deque<Finish> finishAnswers;
        /** Every message handed over, in order. */
        std::vector<std::vector<juce::uint8>> started;
        /** The clock just before the last start returned. */
        double returnedAtMs = 0.0;
        std::atomic<int> waits { 0 };
        std::atomic<int> resets { 0 };
        std::atomic<int> finishes { 0 };
        bool prepared = false;
        bool queued = false;
        bool done = false;
        bool stalled = false;
        std::atomic<bool> closed { false };
        int waitsLeft = 0;
    };

    explicit FakeWinMmDevice (std::shared_ptr<State> stateToUse) : state (std::move (stateToUse)) {}

    ~FakeWinMmDevice() override { state->closed = true; }

    int startMessage (const juce::uint8* data, int numBytes) override
    {
        const juce::ScopedLock sl (state->lock);
        state->started.emplace_back (data, data + numBytes);
        const auto result = answer (state->replies.empty() ? doneAtReturn : state->replies.front());

        if (state->replies.size() > 1)
            state->replies.pop_front();

        // A real call takes time: a hand-off stamped before it would show.
        // Read as the port reads its hand-off, to the same rounding.
        const auto enteredTicks = juce::Time::getHighResolutionTicks();

        while (juce::Time::getHighResolutionTicks() <= enteredTicks)
        {
        }

        state->returnedAtMs = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks()) * 1000.0;
        return result;
    }

    bool messageDone() override
    {
        const juce::ScopedLock sl (state->lock);
        return state->done;
    }

    void waitForDone (int timeoutMs) override
    {
        ++state->waits;
        {
            const juce::ScopedLock sl (state->lock);

            if (state->waitsLeft > 0 && --state->waitsLeft == 0)
            {
                state->done = true;
                return;
            }
        }
        // A driver that has not finished lets the whole wait pass.
        std::this_thread::sleep_for (std::chrono::milliseconds (timeoutMs));
    }

    void reset() override
    {
        ++state->resets;
        const juce::ScopedLock sl (state->lock);

        if (state->queued && state->doneOnReset)
            state->done = true;
    }

    Finish finishMessage() override
    {
        ++state->finishes;
        const juce::ScopedLock sl (state->lock);

        if (! state->prepared)
            return Finish::finished;

        auto result = Finish::finished;

        if (! state->finishAnswers.empty())
        {
            result = state->finishAnswers.front();
            state->finishAnswers.pop_front();
        }
        else if (state->queued && ! state->done)
        {
            result = Finish::stillPlaying;
        }

        if (result == Finish::finished)
            state->prepared = state->queued = false;

        return result;
    }

private:
    int answer (const Reply& reply)
    {
        if (state->stalled)
            return mmsyserrError;

        state->done = false;

        if (reply.error != 0)
        {
            state->prepared = reply.keepsHeader;
            state->stalled = reply.stalls;
            return reply.error;
        }

        state->prepared = state->queued = true;
        state->waitsLeft = reply.doneAfterWaits;
        state->done = reply.doneAfterWaits == 0;
        return 0;
    }

    std::shared_ptr<State> state;
};

std::unique_ptr<WinMmMidiOutputPort> makePort (std::shared_ptr<FakeWinMmDevice::State> state,
                                               int stallLimitMs = WinMmMidiOutputPort::defaultStallLimitMs)
{
    return std::make_unique<WinMmMidiOutputPort> (std::make_unique<FakeWinMmDevice> (std::move (state)), stallLimitMs);
}

struct PortUnderTest
{
    explicit PortUnderTest (int stallLimitMs = WinMmMidiOutputPort::defaultStallLimitMs)
        : port (makePort (state, stallLimitMs))
    {
    }

    bool send (const std::vector<juce::uint8>& message)
    {
        return port->sendMessageNow (message.data(), (int) message.size());
    }

    std::shared_ptr<FakeWinMmDevice::State> state = std::make_shared<FakeWinMmDevice::State>();
    std::unique_ptr<WinMmMidiOutputPort> port;
};
} // namespace

TEST (WinMmMidiOutputPort, ReturnsOnceTheDriverHasSentTheWholeMessageAndLetGoOfIt)
{
    PortUnderTest test;
    const auto message = sysexMessage (599);
    test.state->replies = { doneAfter (3) };
    // Done is set a moment before the driver lets go of the header.
    test.state->finishAnswers = { Finish::stillPlaying, Finish::stillPlaying };

    EXPECT_TRUE (test.send (message));
    ASSERT_EQ (test.state->started.size(), 1u);
    EXPECT_EQ (test.state->started[0], message) << "one whole message, as it was";
    EXPECT_EQ (test.state->waits, 3 + 2) << "it waited for done, then for the driver to let go";
    EXPECT_EQ (test.state->finishes, 3);
    EXPECT_EQ (test.state->resets, 0);

    EXPECT_TRUE (test.port->sendMessageNow (nullptr, 0)) << "nothing to send is no failure";
    EXPECT_EQ (test.state->started.size(), 1u);
}

TEST (WinMmMidiOutputPort, EachWayTheDriverEndsASendLeavesTheHeaderFreeAndThePortClosable)
{
    // The legacy stack marks a message done after midiOutLongMsg returned;
    // Windows 11's MIDI service before, or fails the call without marking it.
    struct Case
    {
        const char* name;
        std::deque<Reply> replies;
        int stallLimitMs;
        std::vector<bool> sent; // one send a message, each answered so
        bool waited;
        int resets;
    };

    const int noStall = WinMmMidiOutputPort::defaultStallLimitMs;
    const Case cases[] = {
        { "done at return", { doneAtReturn }, noStall, { true, true }, false, 0 },
        // Nothing was queued: nothing to wait for or call back.
        { "an error return", { refused, doneAtReturn }, noStall, { false, true }, false, 0 },
        { "an error return, header kept", { refusedKeepingHeader, doneAtReturn }, noStall, { false, true }, false, 0 },
        { "a time-out, then a stalled port", { timedOut }, noStall, { false, false, false }, false, 0 },
        { "never done: the stall limit", { neverDone, doneAfter (1) }, 150, { false, true }, true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto state = std::make_shared<FakeWinMmDevice::State>();
        state->replies = c.replies;
        std::unique_ptr<MidiOutputPort> port = makePort (state, c.stallLimitMs);
        std::vector<std::vector<juce::uint8>> messages;
        const auto startMs = juce::Time::getMillisecondCounterHiRes();

        for (size_t i = 0; i < c.sent.size(); ++i)
        {
            messages.push_back (sysexMessage (100 + i));
            EXPECT_EQ (port->send (messages.back().data(), (int) messages.back().size()), c.sent[i]) << "send " << i;
            EXPECT_FALSE (state->prepared) << "the header was taken back after send " << i;
            EXPECT_TRUE (! c.sent[i] || port->getHandOffMs() >= state->returnedAtMs) << "paced from the return";
        }

        if (c.stallLimitMs < noStall)
        {
            // Waited out, not given up early.
            EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - startMs, (double) c.stallLimitMs);
        }

        // As the link closes it, once the send has returned.
        port.reset();
        EXPECT_TRUE (state->closed);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - startMs, (double) BasicSysexProtocolClass::stopTimeoutMs);
        EXPECT_EQ (state->started, messages) << "each message handed over once, none again";
        EXPECT_EQ (state->waits > 0, c.waited);
        EXPECT_EQ (state->resets, c.resets);
    }
}

TEST (WinMmMidiOutputPort, AnErrorReturnEndsTheUploadAtOnceCountingOnlyTheMessagesBefore)
{
    TempImage image (makeImage (std::vector<int> (6, 20)));
    auto state = std::make_shared<FakeWinMmDevice::State>();
    state->replies = { doneAtReturn, doneAtReturn, doneAtReturn, timedOut };
    Panel p ("--autoupdate --outputid 2 --file " + image.file.getFullPathName(), { "A", "B" },
             [state] (FakePortDirectory& ports) { ports.makePort = [state] (int) { return makePort (state); }; });

    ASSERT_TRUE (pumpUntil ([&] { return state->closed.load(); }, BasicSysexProtocolClass::stopTimeoutMs))
        << "the link closes the port that failed";
    ASSERT_TRUE (pumpUntil ([&] { return ! p.panel->getRun().isUploadRunning(); }));
    const auto line = p.onlyLine();
    EXPECT_TRUE (line.startsWith ("NimboSwUpdater: outcome=send-failed status=8 ")) << line;
    EXPECT_TRUE (line.endsWith (" messages=3 bytes=60 midi=fake reason=message-refused")) << line;
    EXPECT_EQ (state->started.size(), 4u) << "nothing after the failed message, nor it again";
    EXPECT_EQ (state->waits, 0) << "nothing was waited for";
    EXPECT_EQ (state->resets, 0);
    EXPECT_FALSE (state->prepared);
}

TEST (WinMmMidiOutputPort, AFailedSendSaysWhetherThePortWentTheServiceTimedOutOrTheMessageWasRefused)
{
    const auto late = WinMmMidiOutputPort::serviceTimeOutMs;

    for (const auto& [error, tookMs, problem] :
         { std::tuple { 6, 0, SendProblem::portGone }, // MMSYSERR_NODRIVER
           std::tuple { 2, late, SendProblem::portGone }, // MMSYSERR_BADDEVICEID
           std::tuple { 5, 0, SendProblem::portGone }, // MMSYSERR_INVALHANDLE
           std::tuple { 1, late, SendProblem::serviceTimedOut }, std::tuple { 1, late - 1, SendProblem::refused },
           std::tuple { 11, 0, SendProblem::refused } })
        EXPECT_EQ (WinMmMidiOutputPort::problemOf (error, tookMs), problem) << error << " after " << tookMs << " ms";
}

TEST (WinMmMidiOutputPort, AStopRequestEndsASendThatTheDriverHolds)
{
    PortUnderTest test;
    test.state->replies = { neverDone };
    SendingThread sender (*test.port, sysexMessage (599));
    sender.startThread();

    ASSERT_TRUE (pumpUntil ([&] { return test.state->waits > 2; }));
    EXPECT_EQ (sender.result, -1) << "the send is held";

    // Well inside the 10 s stall limit: only the stop request can end it.
    EXPECT_TRUE (sender.stopThread (2000)) << "the thread ended by itself";
    EXPECT_EQ (sender.result, 0);
    EXPECT_EQ (test.state->resets, 1);
    EXPECT_EQ (test.state->finishes, 1);
}

TEST (WinMmMidiOutputPort, ADriverThatKeepsAMessageGetsNoOther)
{
    const auto message = sysexMessage (20);

    {
        PortUnderTest test;
        test.state->finishAnswers = { Finish::failed };
        EXPECT_FALSE (test.send (message));
        EXPECT_FALSE (test.send (message)) << "the driver still has the first message";
        EXPECT_EQ (test.state->started.size(), 1u);
    }

    {
        // Stopped, and the driver neither returns the message on a reset nor
        // lets go of it: the send still ends, and the port sends no more.
        PortUnderTest test;
        test.state->replies = { neverDone };
        test.state->doneOnReset = false;
        SendingThread sender (*test.port, message);
        sender.startThread();

        ASSERT_TRUE (pumpUntil ([&] { return test.state->waits > 0; }));
        EXPECT_TRUE (sender.stopThread (2000)) << "the thread ended by itself";
        EXPECT_EQ (sender.result, 0);
        EXPECT_FALSE (test.send (message));
        EXPECT_EQ (test.state->started.size(), 1u);
    }
}

TEST (WinMmMidiOutputPort, AnOpenTheDriverCallsBusyIsAskedAgainFourTimesInAll100MsApart)
{
    // A driver that refuses the first opens, as refusals says, then opens.
    struct Driver
    {
        std::deque<OpenProblem> refusals;
        std::shared_ptr<FakeWinMmDevice::State> state = std::make_shared<FakeWinMmDevice::State>();
        int opens = 0;
        std::vector<int> waitsMs;

        OpenResult open()
        {
            return WinMmMidiOutputPort::open (
                [this] (OpenProblem& problem, juce::String& detail) -> std::unique_ptr<WinMmOutputDevice>
                {
                    ++opens;

                    if (refusals.empty())
                        return std::make_unique<FakeWinMmDevice> (state);

                    problem = refusals.front();
                    detail = "refusal " + juce::String (opens);
                    refusals.pop_front();
                    return nullptr;
                },
                [this] (int ms) { waitsMs.push_back (ms); });
        }
    };

    {
        Driver driver;
        driver.refusals.assign (3, OpenProblem::busy);
        auto result = driver.open();
        ASSERT_NE (result.port, nullptr) << "free at the fourth try";
        EXPECT_EQ (result.problem, OpenProblem::none);
        EXPECT_EQ (driver.opens, 4);
        EXPECT_EQ (driver.waitsMs, (std::vector<int> { 100, 100, 100 }));

        const auto message = sysexMessage (20);
        EXPECT_TRUE (result.port->sendMessageNow (message.data(), (int) message.size()));
        EXPECT_EQ (driver.state->started.size(), 1u) << "the port sends to the device that opened";
    }

    {
        Driver driver;
        driver.refusals.assign (100, OpenProblem::busy);
        const auto result = driver.open();
        EXPECT_EQ (result.port, nullptr);
        EXPECT_EQ (result.problem, OpenProblem::busy);
        EXPECT_EQ (result.detail, "refusal 4") << "what the driver said last";
        EXPECT_EQ (driver.opens, 4) << "a device that stays busy is asked a bounded number of times";
        EXPECT_EQ (driver.waitsMs.size(), 3u) << "no wait after the last try";
    }

    for (const auto problem : { OpenProblem::gone, OpenProblem::failed })
    {
        Driver driver;
        driver.refusals = { problem };
        const auto result = driver.open();
        EXPECT_EQ (result.port, nullptr);
        EXPECT_EQ (result.problem, problem);
        EXPECT_EQ (driver.opens, 1) << "only busy is asked again";
        EXPECT_TRUE (driver.waitsMs.empty());
    }

    {
        // Busy, then gone (unplugged meanwhile): gone is final.
        Driver driver;
        driver.refusals = { OpenProblem::busy, OpenProblem::gone, OpenProblem::busy };
        EXPECT_EQ (driver.open().problem, OpenProblem::gone);
        EXPECT_EQ (driver.opens, 2);
    }
}
