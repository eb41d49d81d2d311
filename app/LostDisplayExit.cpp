#include "app/LostDisplayExit.h"

#include "ui/ExitStatus.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
    #include <cstdio>
    #include <cstdlib>
    #include <dlfcn.h>
    #include <iostream>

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

SetIOErrorHandler findSetter()
{
    // The library JUCE has loaded; never load another copy of it.
    if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        return reinterpret_cast<SetIOErrorHandler> (dlsym (library, "XSetIOErrorHandler"));

    return nullptr;
}

int onLostDisplay (void*)
{
    std::cerr << "NimboSwUpdater: the connection to the display was lost; the updater ends." << std::endl;
    const int status = endRunNow() != nullptr ? endRunNow()() : (int) ExitStatus::displayLost;
    std::cout.flush();
    std::fflush (nullptr);
    std::_Exit (status);
}
} // namespace

void LostDisplayExit::install (EndRun endRun)
{
    if (auto* setHandler = findSetter())
    {
        endRunNow() = std::move (endRun);
        previousHandler = setHandler (onLostDisplay);
    }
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
