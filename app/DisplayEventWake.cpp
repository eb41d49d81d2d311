#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1 // JUCE's X11 symbols and display, on Linux
#include "app/DisplayEventWake.h"

#if JUCE_LINUX || JUCE_BSD
DisplayEventWake::DisplayEventWake (juce::Component& windowToWatch) : window (windowToWatch)
{
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        wakeAtom = juce::X11Symbols::getInstance()->xInternAtom (display, "_NIMBOSWUPDATER_WAKE", False);
        startTimer (checkIntervalMs);
    }
}

DisplayEventWake::~DisplayEventWake() = default;

void DisplayEventWake::timerCallback()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* peer = window.getPeer();

    if (display == nullptr || peer == nullptr)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    // QueuedAlready: only what Xlib holds; reading the connection here would
    // take the bytes that are meant to wake JUCE.
    if (x.xEventsQueued (display, QueuedAlready) == 0)
        return;

    XClientMessageEvent wake {};
    wake.type = ClientMessage;
    wake.display = display;
    wake.window = (::Window) peer->getNativeHandle();
    wake.message_type = wakeAtom;
    wake.format = 32;

    // No event mask: the server sends it to the window's own client, this one.
    auto event = reinterpret_cast<XEvent*> (&wake);
    x.xSendEvent (display, wake.window, False, NoEventMask, event);
    x.xFlush (display);
}
#else
DisplayEventWake::DisplayEventWake (juce::Component& windowToWatch) : window (windowToWatch) {}
DisplayEventWake::~DisplayEventWake() = default;
void DisplayEventWake::timerCallback() {}
#endif
