#pragma once

#include <functional>

/** What happens when the connection to the X server breaks. The display
    library calls its handler and then ends the process with status 1, with
    nothing said; here the handler ends the run itself (endRun stops an
    upload and prints the outcome line) and exits with endRun's status, at
    once: nothing may be drawn or destroyed on a dead connection. Linux only;
    elsewhere it does nothing. */
class LostDisplayExit
{
public:
    using EndRun = std::function<int()>;

    /** Opens the display through JUCE and takes over the handler from the
        moment before: call it before anything else asks JUCE for the
        desktop. A display that goes away while it opens, or that JUCE could
        not open at all, ends the run here as a lost one does later. */
    static void install (EndRun endRun);

    /** Puts back the handler that was there before install. */
    static void uninstall();

private:
    LostDisplayExit() = delete;
};
