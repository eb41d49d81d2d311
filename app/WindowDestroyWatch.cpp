// Opens a second connection to JUCE's X display and asks it for structure events on the window's
// current X window. Those events are read whenever that connection's descriptor is readable in
// JUCE's event loop. A DestroyNotify for the watched window calls onDestroyed once, unless JUCE
// has since given the component another X window.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1 // JUCE's X11 symbols and display, on Linux
#include "app/WindowDestroyWatch.h"

#if JUCE_LINUX || JUCE_BSD
    #include <cstdlib>

WindowDestroyWatch::WindowDestroyWatch (juce::Component& windowToWatch, std::function<void()> onDestroyedFunction)
    : window (windowToWatch), onDestroyed (std::move (onDestroyedFunction))
{
    auto* peer = window.getPeer();

    // With no peer or no JUCE display, display stays null and the destructor does nothing.
    if (peer == nullptr || juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        return;

    // The server JUCE connected to, named as JUCE names it.
    juce::String name (std::getenv ("DISPLAY"));

    if (name.isEmpty())
        name = ":0.0";

    auto& x = *juce::X11Symbols::getInstance();
    auto* own = x.xOpenDisplay (name.toRawUTF8());

    if (own == nullptr)
        return;

    display = own;
    watched = (::Window) peer->getNativeHandle();
    // StructureNotifyMask brings DestroyNotify for this window onto this connection; the flush
    // sends the request right away.
    x.xSelectInput (own, watched, StructureNotifyMask);
    x.xFlush (own);
    juce::LinuxEventLoop::registerFdCallback (x.xConnectionNumber (own), [this] (int) { readEvents(); });
}

WindowDestroyWatch::~WindowDestroyWatch()
{
    if (display == nullptr)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    auto* own = static_cast<::Display*> (display);
    juce::LinuxEventLoop::unregisterFdCallback (x.xConnectionNumber (own));
    x.xCloseDisplay (own);
}

void WindowDestroyWatch::readEvents()
{
    auto& x = *juce::X11Symbols::getInstance();
    auto* own = static_cast<::Display*> (display);
    bool destroyed = false;

    while (x.xPending (own) > 0)
    {
        XEvent event;
        x.xNextEvent (own, &event);
        // Every pending event is read on each call, and only a destroy of the watched window
        // counts.
        destroyed = destroyed || (event.type == DestroyNotify && event.xdestroywindow.window == watched);
    }

    // A window that JUCE replaced with another of its own is no window gone.
    auto* peer = window.getPeer();

    if (! destroyed || peer == nullptr || (::Window) peer->getNativeHandle() != watched)
        return;

    // A peer's handle is never 0, so after this no later event can match and the callback stays at
    // one call.
    watched = 0;
    onDestroyed();
}
#else
WindowDestroyWatch::WindowDestroyWatch (juce::Component& windowToWatch, std::function<void()> onDestroyedFunction)
    : window (windowToWatch), onDestroyed (std::move (onDestroyedFunction))
{
}

WindowDestroyWatch::~WindowDestroyWatch() = default;
void WindowDestroyWatch::readEvents() {}
#endif
