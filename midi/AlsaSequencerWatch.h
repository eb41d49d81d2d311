#pragma once

#include "midi/AlsaSequencerPortResolver.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/** The program's one ALSA sequencer client while its window is open (Linux
    only), which follows the sequencer's announcements and calls changed on
    the message thread whenever a client or port starts, exits or changes.

    The sequencer announces every client that opens or closes to every
    program that follows it (JUCE 7.0.6 and later do), which wakes them all:
    so the list is read through this client too, and a window that nobody
    touches opens none. A sequencer that cannot be opened is tried again
    every retryIntervalMs until it can, and changed is called once it is.

    The client's descriptor is waited on by a thread of the watch's own,
    which sleeps until the sequencer has something to say, rather than by
    JUCE's event loop: JUCE 7.0.5 walks the descriptors that are ready in one
    round over a list that a box's modal loop, run from an earlier one's
    callback, empties and refills, and the next one's callback is then
    called through freed memory.

    Made and destroyed on the message thread; the list may be read on any
    thread. */
class AlsaSequencerWatch : private juce::Timer, private juce::AsyncUpdater
{
public:
    /** How often a sequencer that cannot be opened is tried again. */
    static constexpr int retryIntervalMs = 500;

    explicit AlsaSequencerWatch (std::function<void()> changed);
    ~AlsaSequencerWatch() override;

    /** Empty once the client is open; otherwise why the sequencer cannot be
        opened, in words for the user. Any thread. */
    juce::String getProblem();

    /** The outputs the sequencer lists now, read through this client; none
        while it is not open. Any thread. */
    std::vector<AlsaSequencerPortResolver::SequencerPort> currentOutputs();

private:
    /** Opens the client, follows the announcements through it and starts
        the thread that waits for them; whether it could. */
    bool open();

    /** The thread: until stopped, takes what the sequencer announces. */
    void listen (int sequencerDescriptor);

    /** Takes what the sequencer announced; whether the list may have
        changed. Holding lock. */
    bool takeAnnouncements();

    void timerCallback() override;
    void handleAsyncUpdate() override;

    const std::function<void()> changed;
    std::mutex lock;
    snd_seq_t* sequencer = nullptr;
    juce::String problem;
    /** Written to stop the thread. */
    int stopDescriptor = -1;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaSequencerWatch)
};
