#include "app/LostDisplayExit.h"

#include "app/ProcessExit.h"
#include "run/ExitStatus.h"
#include "run/StreamLineWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
    #include <atomic>
    #include <cstdlib>
    #include <dlfcn.h>

namespace
{
using IOErrorHandler = int (*) (void* display);
using SetIOErrorHandler = IOErrorHandler (*) (IOErrorHandler);

LostDisplayExit::EndRun& endRunNow()
{
    static LostDisplayExit::EndRun endRun;
    return endRun;
}

IOErrorHandler previousHandler = nullptr;

// While JUCE opens the display its own handler is in place, which only
// stops the message loop and leaves Xlib to end the process with status 1.
std::atomic<bool> opening { false };

SetIOErrorHandler findSetter()
{
    // The library JUCE has loaded; never load another copy of it.
    if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        return reinterpret_cast<SetIOErrorHandler> (dlsym (library, "XSetIOErrorHandler"));

    return nullptr;
}

int onLostDisplay (void*)
{
    StreamLineWriter::write (StreamLineWriter::Stream::err,
                             "NimboSwUpdater: the connection to the display was lost; the updater ends.\n");
    ProcessExit::now (endRunNow() != nullptr ? endRunNow()() : (int) ExitStatus::displayLost);
}

void exitAsLostWhileOpening()
{
    if (opening)
        onLostDisplay (nullptr);
}
} // namespace

void LostDisplayExit::install (EndRun endRun)
{
    auto* setHandler = findSetter();

    if (setHandler == nullptr)
        return;

    endRunNow() = std::move (endRun);
    [[maybe_unused]] static const bool exitWatched = std::atexit (exitAsLostWhileOpening) == 0;

    // Xlib's own handler, which ends the process with status 1, until JUCE
    // puts in its handler as it opens the display; then this one again.
    opening = true;
    previousHandler = setHandler (onLostDisplay);
    const bool opened = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

    if (auto* juces = setHandler (onLostDisplay); juces != onLostDisplay)
        previousHandler = juces;

    opening = false;

    // JUCE finds no screen, and says nothing, when the server went away
    // before it could connect; the window would be placed on none.
    if (! opened)
        onLostDisplay (nullptr);
}

void LostDisplayExit::uninstall()
{
    if (auto* setHandler = findSetter(); setHandler != nullptr && endRunNow() != nullptr)
    {
        setHandler (previousHandler);
        endRunNow() = nullptr;
    }
}
#else
void LostDisplayExit::install (EndRun) {}
void LostDisplayExit::uninstall() {}
#endif
