// Replaces XSetWMNormalHints in JUCE's X11 symbol table with a wrapper. For any window held in
// heldSizes, the wrapper sets both the minimum and the maximum to the held size. holdSize records
// the size in physical pixels and sends one hint at once; release drops the entry.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1 // JUCE's X11 symbols and display, on Linux
#include "app/WindowSizeHints.h"

#if JUCE_LINUX || JUCE_BSD
    #include <map>

namespace
{
using SetHints = juce::X11Symbols::XSetWMNormalHints;

SetHints juceSetHints = nullptr;
std::map<::Window, juce::Point<int>> heldSizes; // message thread only

void setHintsWithHeldSize (::Display* display, ::Window window, XSizeHints* hints)
{
    // Flags are ORed in so that JUCE's own fields survive; a null hints pointer passes through
    // untouched.
    if (auto held = heldSizes.find (window); held != heldSizes.end() && hints != nullptr)
    {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = held->second.x;
        hints->min_height = hints->max_height = held->second.y;
    }

    juceSetHints (display, window, hints);
}

::Window windowOf (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
}
} // namespace

void WindowSizeHints::holdSize (juce::Component& window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto windowH = windowOf (window);

    if (display == nullptr || windowH == 0)
        return;

    auto& x = *juce::X11Symbols::getInstance();

    // JUCE calls through its symbol table; the held sizes join every call.
    if (x.xSetWMNormalHints != setHintsWithHeldSize)
    {
        // Swapped only once: saving the wrapper as juceSetHints on a second call would make it
        // call itself.
        juceSetHints = x.xSetWMNormalHints;
        x.xSetWMNormalHints = setHintsWithHeldSize;
    }

    // Logical bounds times the platform scale: at scale 2, a 650 x 400 window holds 1300 x 800.
    const auto bounds =
        (window.getScreenBounds().toDouble() * window.getPeer()->getPlatformScaleFactor()).toNearestInt();
    heldSizes[windowH] = { bounds.getWidth(), bounds.getHeight() };

    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (auto* hints = x.xAllocSizeHints())
    {
        hints->flags = USPosition | USSize;
        hints->x = bounds.getX();
        hints->y = bounds.getY();
        hints->width = bounds.getWidth();
        hints->height = bounds.getHeight();
        x.xSetWMNormalHints (display, windowH, hints);
        x.xFree (hints);
    }
}

// A window without a peer gives 0, which holdSize never stores.
void WindowSizeHints::release (juce::Component& window) { heldSizes.erase (windowOf (window)); }
#else
void WindowSizeHints::holdSize (juce::Component&) {}
void WindowSizeHints::release (juce::Component&) {}
#endif
