#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Tells the window manager that a window has one size, its size when held:
    as both the smallest and the largest.

    JUCE on X11 sends the resize limits and then, each time it places a
    window (at its first paint, and again after it has been idle), replaces
    them with only the position and size, so the window manager offers
    resizing and maximising. Once a window is held, every size hint JUCE
    sends for it carries the held size as its limits.

    Linux only; elsewhere JUCE's resize limits already reach the system. */
class WindowSizeHints
{
public:
    /** The window must be on the desktop; release it before it leaves. */
    static void holdSize (juce::Component& window);
    static void release (juce::Component& window);

private:
    WindowSizeHints() = delete;
};
