#include "app/Application.h"

#include "app/LostDisplayExit.h"
#include "app/ProcessExit.h"
#include "midi/MidiStack.h"
#include "midi/SystemMidiPortDirectory.h"
#include "run/CommandLineOptions.h"
#include "run/ExitStatus.h"
#include "run/StreamLineWriter.h"

#include <iostream>

#if JUCE_WINDOWS
    #include "app/WindowsTimerThrottling.h"
    #include "app/WineRepaintWorkaround.h"
#endif

void Application::initialise (const juce::String&)
{
#if JUCE_LINUX
    // JUCE's lock lets a second updater through when it cannot open its file
    // (see SingleInstanceLock). Taken before anything is opened (the MIDI
    // service, the display's windows) or said, so that a start it refuses
    // ends exactly as one that JUCE's lock refused: through shutdown without
    // initialise. Quitting before the message loop runs makes JUCE skip it.
    instanceLock = std::make_unique<SingleInstanceLock> (instanceLockName);

    if (instanceLock->getState() != SingleInstanceLock::State::taken)
        return quit();
#endif

    initialised = true;

    // Asked now, on a thread of its own, so that it is known by the time a
    // failure needs it and the window never waits for it.
    MidiStack::startDetecting();

    quitSignals = std::make_unique<QuitSignals> ([this] { quitOnSignal(); },
                                                 [this]
                                                 {
                                                     quitBySignal = true;
                                                     return (int) endRun();
                                                 });

    if (const auto problem = quitSignals->getProblem(); problem.isNotEmpty())
    {
        setApplicationReturnValue ((int) QuitSignals::refuseDeafStart (problem));
        return quit();
    }

    // Opens the display: before anything else asks JUCE for the desktop (the
    // look and feel does), so that a display lost meanwhile ends the run too.
    // The panel's run ends too when the display goes while a box of its
    // start-up is open, before the main window exists.
    const auto& options = CommandLineOptions::ofThisProcess();
    lineMayBeAScript = options.mayBeAScript;
    LostDisplayExit::install (
        [automatic = options.autoUpdate, filePath = options.filePath, outputId = options.outputId]
        {
            // Before the panel has made its run, the command line alone says
            // what the automatic update was to be.
            if (UpdateRun::current() == nullptr && automatic)
                OutcomeLine::standardOutput() (
                    UpdateRun::lineWithoutRun (UpdateAttempt::Ending::displayLost, filePath, outputId));

            return (int) UpdateRun::endCurrentOnLostDisplay();
        });

    juce::LookAndFeel::setDefaultLookAndFeel (&classicLook);

#if JUCE_WINDOWS
    WineRepaintWorkaround::startIfRunningUnderWine();
    // An update must not slow down when its window is minimised.
    WindowsTimerThrottling::optOut();
#endif

    // Once, for the terminal or the log of whoever started the program (the
    // window's caption says it for as long as it lasts); after the
    // single-instance check, so that a second start says only why it did
    // nothing.
    if (const auto problem = SystemMidiPortDirectory().findServiceProblem(); problem.isNotEmpty())
        std::cerr << "NimboSwUpdater: the MIDI service cannot be reached: " << problem.toStdString()
                  << "; outputs will be listed when it can be." << std::endl;

    mainWindow = std::make_unique<MainWindow> (std::make_unique<ContentComp> (options));
    mainWindow->getContent().getRun().quitPending = [this] { return quitSignals->takePending(); };
}

void Application::quitOnSignal()
{
    quitBySignal = true;

    if (mainWindow != nullptr)
        mainWindow->closeButtonPressed();
    else
        systemRequestedQuit();
}

void Application::shutdown()
{
    if (! initialised)
        return endAsSecondInstance();

    LostDisplayExit::uninstall();

    if (mainWindow != nullptr)
    {
        auto& run = mainWindow->getContent().getRun();
        const auto status = (int) endRun();
        setApplicationReturnValue (status);

        // Something is held in the operating system for good: a worker in a
        // driver call, or a write of the outcome line. It must neither be
        // waited for nor have what it uses destroyed under it; the line is
        // written (or said to be lost), so the run is over.
        using Stream = StreamLineWriter::Stream;

        if (run.leftWorkerBehind() || StreamLineWriter::isStuck (Stream::out)
            || StreamLineWriter::isStuck (Stream::err))
            ProcessExit::now (status);
    }

    // Heard until the run has ended: on Windows the end of the session, or
    // a console that closes, would otherwise end the process under it.
    quitSignals.reset();
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

ExitStatus Application::endRun()
{
    if (mainWindow == nullptr)
        return ExitStatus::success;

    auto& run = mainWindow->getContent().getRun();
    const auto status = run.end();

    // A service manager's SIGTERM, or `timeout`, ending the window that a
    // script's misspelt option opened must not tell the script that all
    // went well.
    if (quitBySignal && lineMayBeAScript && run.getAttemptCount() == 0)
        return ExitStatus::closedBeforeCompletion;

    return status;
}

void Application::endAsSecondInstance()
{
    // The running updater gets this command line and ignores it; whoever
    // started this one must learn that nothing was done.
#if JUCE_LINUX
    // Without any lock, two updaters could flash one pedal together.
    if (instanceLock != nullptr && instanceLock->getState() == SingleInstanceLock::State::unavailable)
        std::cerr << "NimboSwUpdater: cannot make sure that no other updater is running ("
                  << instanceLock->getProblem().toStdString() << "), so this one did nothing." << std::endl;
    else
#endif
        std::cerr << "NimboSwUpdater: another updater is already running, so this one did nothing." << std::endl;

    setApplicationReturnValue ((int) UpdateRun::secondStartStatus (CommandLineOptions::ofThisProcess().autoUpdate));
}
