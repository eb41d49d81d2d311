#pragma once

#include "app/MainWindow.h"
#include "app/QuitSignals.h"
#include "run/ExitStatus.h"

#if JUCE_LINUX
    #include "app/SingleInstanceLock.h"
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The application object: a single instance with one main window. Its
    return value, the process's exit status, is the run's (see UpdateRun). */
class Application : public juce::JUCEApplication
{
public:
    static constexpr const char* name = "Pedaloft by Morvane";
    static constexpr const char* version = NIMBO_VERSION;
    /** The name of the lock that every user's updater takes on Linux. */
    static constexpr const char* instanceLockName = "NimboSwUpdater single instance";

    Application() = default;

    const juce::String getApplicationName() override { return name; }
    const juce::String getApplicationVersion() override { return version; }
    bool moreThanOneInstanceAllowed() override { return false; }

    /** Reads the command line from its arguments: the one string JUCE
        passes has lost where one ends (see CommandLineOptions). */
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

private:
    /** The second instance's ending: JUCE calls shutdown without initialise
        when another instance holds its single-instance lock, and so does
        initialise when the lock of its own cannot be taken. */
    void endAsSecondInstance();

    /** SIGINT, SIGTERM or SIGHUP: as if the user closed the window. */
    void quitOnSignal();

    /** Ends the run (UpdateRun::end) and returns the program's status: the
        run's, except that a quit signal never ends with 0 a run that
        attempted nothing when its line may come from a script. */
    ExitStatus endRun();

#if JUCE_LINUX
    std::unique_ptr<SingleInstanceLock> instanceLock;
#endif
    bool initialised = false;
    bool lineMayBeAScript = false;
    bool quitBySignal = false;

    // Every window and control gets the classic look, with glass title-bar
    // buttons; it must outlive every window that uses it.
    juce::LookAndFeel_V2 classicLook;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Application)
};
