#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Notices that a window's X window was destroyed by another client (its
    XDestroyWindow, as `xdotool windowclose` sends): JUCE drops that event,
    and the program would run on without a window, holding the
    single-instance lock. The event is read on a display connection of its
    own, since JUCE's reads every event first.

    Linux only; elsewhere it does nothing. */
class WindowDestroyWatch
{
public:
    /** Watches the X window that window has now; onDestroyed is called on the
        message thread, once, when another client destroys it. The window
        must outlive this. */
    WindowDestroyWatch (juce::Component& window, std::function<void()> onDestroyed);
    ~WindowDestroyWatch();

private:
    void readEvents();

    juce::Component& window;
    std::function<void()> onDestroyed;
    void* display = nullptr; // ::Display*, which this header does not name
    unsigned long watched = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowDestroyWatch)
};
