#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** --progress: how far an upload has got, for a script, as lines on stderr:

        NimboSwUpdater: progress percent=40 bytes=118196 size=295325 messages=198 left_s=4.5

    percent is the whole percent of the image's bytes sent (100 only when
    every byte was), left_s the seconds the rest would take at the pace so
    far. A line comes at every tenth of the image (10 % to 100 %, the last
    right before the outcome line), and between them a quarter of a second
    after the last line, unless the next tenth comes sooner: no two lines
    less than a quarter of a second apart while the pace holds, so never
    more than four a second.

    The worker tells of each message without waiting for anything; the
    lines are written on the message thread (flush writes what is due at
    once, so that none comes after the outcome line). */
class ProgressReport : private juce::AsyncUpdater
{
public:
    using Sink = std::function<void (const juce::String& line)>;

    /** The least time between two lines that are not at a tenth. */
    static constexpr double intervalMs = 250.0;

    explicit ProgressReport (Sink writeLine);
    ~ProgressReport() override;

    /** Writes each line to stderr, within StreamLineWriter's bound. */
    static Sink standardError();

    /** An upload of this many bytes starts now: message thread, before its
        worker runs. */
    void begin (juce::int64 imageSize, double nowMs);

    /** The worker has had this many messages and bytes taken, at nowMs. */
    void messageSent (juce::uint32 messages, juce::uint64 bytes, double nowMs);

    /** Writes the lines that are due, now: message thread. */
    void flush();

private:
    void handleAsyncUpdate() override;

    const Sink writeLine;
    juce::CriticalSection lock;
    juce::int64 size = 0;
    double startMs = 0.0;
    double lastLineMs = 0.0;
    juce::int64 lastTenth = 0;
    juce::StringArray due;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressReport)
};
