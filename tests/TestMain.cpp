#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Makes JUCE install its X error handler; without it the first window
    // opened under Xvfb can end the process on a harmless BadAtom.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

#if ! defined(_WIN32)
    // Every panel keeps a log of its run: the tests' go to a folder of their
    // own, never among the user's.
    const auto stateHome = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getNonexistentChildFile ("nimbo-tests-state", {}, false);
    setenv ("XDG_STATE_HOME", stateHome.getFullPathName().toRawUTF8(), 1);
#endif

    // The main thread becomes the message thread.
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

#if ! defined(_WIN32)
    stateHome.deleteRecursively();
#endif
    return result;
}
