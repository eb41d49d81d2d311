#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the display's events from waiting unhandled in Xlib's queue.

    JUCE handles X events when the display connection has bytes to read. A
    call that waits for the server's reply (the tooltip window asks where the
    pointer is several times a second) reads every event that arrived before
    the reply into Xlib's queue on the way; the connection then has nothing to
    read, and those events wait for the next byte from the server. A window
    manager's close request or a key press stayed unhandled until the pointer
    moved. This looks at that queue every few milliseconds and, when it holds
    events, has the server send the window one event of no meaning: its
    arrival makes JUCE handle everything queued.

    Linux only; elsewhere it does nothing. */
class DisplayEventWake : private juce::Timer
{
public:
    static constexpr int checkIntervalMs = 50;

    /** Watches for the display that window is on; the window must outlive it. */
    explicit DisplayEventWake (juce::Component& window);
    ~DisplayEventWake() override;

private:
    void timerCallback() override;

    juce::Component& window;
    unsigned long wakeAtom = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayEventWake)
};
