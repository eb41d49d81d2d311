/*
 * Turns byte counts reported from the worker into rate-limited progress lines and writes them on
 * the message thread. messageSent decides under the lock whether a line is due and queues it.
 * handleAsyncUpdate swaps the queue out and writes it through the sink. begin has to reset the
 * counters before the worker reports.
 */
#include "run/ProgressReport.h"

#include "run/StreamLineWriter.h"

ProgressReport::ProgressReport (Sink writeLineFunction) : writeLine (std::move (writeLineFunction)) {}

// Cancelling here means no queued callback can reach a destroyed report.
ProgressReport::~ProgressReport() { cancelPendingUpdate(); }

ProgressReport::Sink ProgressReport::standardError()
{
    return [] (const juce::String& line)
    { StreamLineWriter::write (StreamLineWriter::Stream::err, line.toStdString() + "\n"); };
}

void ProgressReport::begin (juce::int64 imageSize, double nowMs)
{
    const juce::ScopedLock held (lock);
    size = imageSize;
    startMs = nowMs;
    lastLineMs = nowMs;
    lastTenth = 0;
}

void ProgressReport::messageSent (juce::uint32 messages, juce::uint64 bytes, double nowMs)
{
    const juce::ScopedLock held (lock);

    // An unknown size or zero bytes yields no line, and this also keeps the divisions below from
    // dividing by zero.
    if (size <= 0 || bytes == 0)
        return;

    const auto sent = (juce::int64) bytes;
    // For example, 118196 of 295325 bytes gives tenth 4 and percent 40.
    const auto tenth = sent * 10 / size;
    const auto msPerByte = (nowMs - startMs) / (double) sent;
    bool isDue = tenth > lastTenth;

    if (! isDue && nowMs - lastLineMs >= intervalMs)
    {
        // Left to the next tenth's line when that comes sooner: two lines a
        // moment apart would tell a reader nothing the second does not.
        const auto nextTenthBytes = ((lastTenth + 1) * size + 9) / 10;
        isDue = (double) (nextTenthBytes - sent) * msPerByte >= intervalMs;
    }

    if (! isDue)
        return;

    lastTenth = tenth;
    lastLineMs = nowMs;
    const auto leftSeconds = (double) (size - sent) * msPerByte / 1000.0;
    due.add ("NimboSwUpdater: progress percent=" + juce::String (sent * 100 / size) + " bytes=" + juce::String (sent)
             + " size=" + juce::String (size) + " messages=" + juce::String (messages)
             + " left_s=" + juce::String (leftSeconds, 1));
    triggerAsyncUpdate();
}

void ProgressReport::flush() { handleUpdateNowIfNeeded(); }

void ProgressReport::handleAsyncUpdate()
{
    juce::StringArray lines;

    {
        const juce::ScopedLock held (lock);
        // The swap lets writeLine run without the lock, so a slow sink never holds up the worker.
        lines.swapWith (due);
    }

    for (const auto& line : lines)
        writeLine (line);
}
