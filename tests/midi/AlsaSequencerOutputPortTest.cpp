/*
 * Tests AlsaSequencerOutputPort against a FakeDestination whose free queue cells the test scripts.
 * The port asks room() how many cells its receivers have free, hands the whole message to
 * deliver() once it fits, and reports a SendProblem otherwise. check() runs one 599-byte send per
 * Case and compares the result, the problem, how often room was asked and what was delivered.
 */
#include "midi/AlsaSequencerOutputPort.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace
{
using Room = SequencerDestination::Room;

/** A receiver whose queue the test fills and empties: each ask for room
    answers the next entry of rooms, the last one from then on. */
struct FakeDestination : SequencerDestination
{
    explicit FakeDestination (std::vector<Room> r, int result = 0) : rooms (std::move (r)), deliverResult (result) {}

    // asks counts every question, and from the last scripted entry on that entry repeats, so rooms
    // must not be empty.
    Room room() override { return rooms[(size_t) juce::jmin (asks++, (int) rooms.size() - 1)]; }

    int deliver (const juce::uint8* data, int numBytes) override
    {
        // A copy is kept so the test can compare the bytes after the send.
        delivered.emplace_back (data, data + numBytes);
        return deliverResult;
    }

    std::vector<Room> rooms;
    int deliverResult;
    int asks = 0;
    std::vector<std::vector<juce::uint8>> delivered;
};

// A known room with the given number of free cells in a queue of queueCells. The default of 200 is
// far above the 23 cells of a 599-byte message.
Room freeCells (int cells, int queueCells = 200) { return { 0, true, cells, queueCells }; }
// Used where no receiver's queue can be asked; the port then hands the message over without
// waiting.
const Room unknownRoom { 0, false, 0, 0 };

struct Case
{
    const char* what;
    std::vector<Room> rooms;
    int deliverResult;
    bool sent;
    // An asks value of 0 stands for "more than one", for waits whose count depends on timing.
    int asks;
    size_t deliveries;
    SendProblem problem = SendProblem::none;
};

/** Sends a 599-byte message (23 cells) through a port on a fake receiver. */
void check (const Case& c, int stallLimitMs = 10000)
{
    const auto message = sysexMessage (599);
    auto owned = std::make_unique<FakeDestination> (c.rooms, c.deliverResult);
    auto& fake = *owned;
    AlsaSequencerOutputPort port (std::move (owned), stallLimitMs);

    EXPECT_EQ (port.send (message.data(), (int) message.size()), c.sent) << c.what;
    EXPECT_EQ (port.getProblem(), c.problem) << c.what;

    if (c.asks > 0)
    {
        EXPECT_EQ (fake.asks, c.asks) << c.what;
    }
    else
    {
        EXPECT_GT (fake.asks, 1) << c.what << ": it asked again while it waited";
    }
    ASSERT_EQ (fake.delivered.size(), c.deliveries) << c.what << ": a refused message is never sent again";

    if (c.deliveries > 0)
    {
        EXPECT_EQ (fake.delivered[0], message) << c.what;
    }

    if (c.sent)
    {
        EXPECT_GT (port.getHandOffMs(), 0.0) << c.what;
    }
}
} // namespace

TEST (AlsaSequencerOutputPort, CountsCellsAsTheKernelCopiesAnEventIntoAQueue)
{
    const std::vector<juce::uint8> noteOn { 0x90, 0x40, 0x7F };
    EXPECT_EQ (AlsaSequencerOutputPort::cellsFor (noteOn.data(), 3), 1) << "a fixed-size event";

    // Beyond the single-cell fixed event, the table fits one cell plus one for each started 28
    // bytes. For example, 599 bytes give 1 + 22 = 23 cells, and 2048 bytes give 1 + 74 = 75.
    for (const auto& [bytes, cells] : { std::pair<size_t, int> { 2, 2 },
                                        { 9, 2 },
                                        { 28, 2 },
                                        { 29, 3 },
                                        { 56, 3 },
                                        { 57, 4 },
                                        { 599, 23 },
                                        { 2048, 75 } })
    {
        const auto message = sysexMessage (bytes);
        EXPECT_EQ (AlsaSequencerOutputPort::cellsFor (message.data(), (int) bytes), cells) << bytes << " bytes";
    }
}

TEST (AlsaSequencerOutputPort, HandsAMessageOverOnceOnlyWhenItsReceiversHaveRoomForAllOfIt)
{
    // Room is asked again until the whole message fits (22 of 23 cells is not enough). Failing
    // deliver results map to refused or portGone with no second delivery. An error in the room
    // answer fails before any delivery, and a queue of only 22 cells in total fails at once as
    // tooLarge.
    for (const auto& c : {
             Case { "room at once", { freeCells (23) }, 0, true, 1, 1 },
             Case { "room withheld, then given", { freeCells (0), freeCells (22), freeCells (23) }, 0, true, 3, 1 },
             Case { "nobody's queue can be asked", { unknownRoom }, 0, true, 1, 1 },
             Case { "refused although there was room",
                    { freeCells (200) },
                    -EAGAIN,
                    false,
                    1,
                    1,
                    SendProblem::refused },
             Case { "refused for want of memory", { unknownRoom }, -ENOMEM, false, 1, 1, SendProblem::refused },
             Case { "the receiver went away", { freeCells (200) }, -ENOENT, false, 1, 1, SendProblem::portGone },
             Case { "the receiver is gone before the send",
                    { Room { -ENOENT } },
                    0,
                    false,
                    1,
                    0,
                    SendProblem::portGone },
             Case { "a queue that can never hold the message",
                    { freeCells (22, 22) },
                    0,
                    false,
                    1,
                    0,
                    SendProblem::tooLarge },
         })
        check (c);
}

TEST (AlsaSequencerOutputPort, AsksAgainOnlyOnceTheRoomItWasToldOfIsUsedUp)
{
    // Room for two 23-cell messages, then none, then room for one.
    auto owned =
        std::make_unique<FakeDestination> (std::vector<Room> { freeCells (46), freeCells (0), freeCells (23) });
    auto& fake = *owned;
    AlsaSequencerOutputPort port (std::move (owned));
    const auto message = sysexMessage (599);
    std::vector<int> asks;

    // The first two sends spend the 46 cells reported on the first ask without asking again. The
    // third asks, finds 0, and asks once more to find 23.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (port.send (message.data(), (int) message.size()));
        asks.push_back (fake.asks);
    }

    EXPECT_EQ (asks, (std::vector<int> { 1, 1, 3 })) << "the third waited for the room the first two used";
}

TEST (AlsaSequencerOutputPort, GivesUpWhenTheReceiversMakeNoRoomForTheStallLimit)
{
    // The last scripted room of 22 cells repeats, so the send waits out the 50 ms limit, asking
    // again and again, and delivers nothing.
    check ({ "never room", { freeCells (22) }, 0, false, 0, 0, SendProblem::receiverStalled }, 50);
}

TEST (AlsaSequencerOutputPort, AStopRequestEndsTheWaitForRoom)
{
    AlsaSequencerOutputPort port (std::make_unique<FakeDestination> (std::vector<Room> { freeCells (0) }), 60000);
    SendingThread sender (port, sysexMessage (599));

    sender.startThread();
    // The exit request comes right after the start while there is never any room, so the send must
    // notice it long before the 60 s limit.
    sender.signalThreadShouldExit();
    EXPECT_TRUE (sender.waitForThreadToExit (5000)) << "well within the stall limit of 60 s";
    EXPECT_EQ (sender.result, 0);
}
