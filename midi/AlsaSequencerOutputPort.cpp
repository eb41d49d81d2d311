#include "midi/AlsaSequencerOutputPort.h"

#include "midi/AlsaSequencerDestination.h"

#include <cerrno>
#include <chrono>
#include <thread>

OpenResult AlsaSequencerOutputPort::open (const AlsaSequencerPortResolver::SequencerAddress& address, int stallLimitMs)
{
    OpenResult result;
    auto destination = AlsaSequencerDestination::open (address, result);

    if (destination != nullptr)
        result.port = std::make_unique<AlsaSequencerOutputPort> (std::move (destination), stallLimitMs);

    return result;
}

AlsaSequencerOutputPort::AlsaSequencerOutputPort (std::unique_ptr<SequencerDestination> d, int stallLimit)
    : destination (std::move (d)), stallLimitMs (stallLimit)
{
}

AlsaSequencerOutputPort::~AlsaSequencerOutputPort() = default;

int AlsaSequencerOutputPort::cellsFor (const juce::uint8* data, int numBytes) noexcept
{
    constexpr int bytesPerCell = 28;

    if (numBytes <= 0 || data[0] != 0xF0)
        return 1;

    return 1 + (numBytes + bytesPerCell - 1) / bytesPerCell;
}

bool AlsaSequencerOutputPort::sendMessageNow (const juce::uint8* data, int numBytes)
{
    if (numBytes <= 0)
        return true;

    const int cells = cellsFor (data, numBytes);

    if (! waitForRoom (cells))
        return false;

    if (const auto error = destination->deliver (data, numBytes); error < 0)
    {
        noteProblem (problemOf (error));
        return false;
    }

    cellsSurelyFree -= cells;

    markHandOff();
    return true;
}

SendProblem AlsaSequencerOutputPort::problemOf (int error) noexcept
{
    // The sequencer's answers for a client or port that no longer exists;
    // anything else it says about a message is a refusal of that message.
    return error == -ENOENT || error == -ENXIO || error == -ENODEV ? SendProblem::portGone : SendProblem::refused;
}

bool AlsaSequencerOutputPort::waitForRoom (int cells)
{
    // Asking costs a call into the kernel, which would lengthen every pause
    // (by 1.6 % under an emulated CPU); a receiver that keeps up leaves room
    // for several messages, so it is asked again only once that is used up.
    if (cellsSurelyFree >= cells)
        return true;

    const auto startedMs = juce::Time::getMillisecondCounter();

    for (;;)
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        const auto room = destination->room();

        if (room.error < 0)
        {
            noteProblem (problemOf (room.error));
            return false;
        }

        if (! room.known)
        {
            cellsSurelyFree = 0;
            return true;
        }

        cellsSurelyFree = room.freeCells;

        if (room.freeCells >= cells)
            return true;

        if (cells > room.queueCells)
        {
            noteProblem (SendProblem::tooLarge);
            return false;
        }

        if (juce::Time::getMillisecondCounter() - startedMs >= (juce::uint32) stallLimitMs)
        {
            noteProblem (SendProblem::receiverStalled);
            return false;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (roomPollMs));
    }
}
