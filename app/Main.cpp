#include "app/Application.h"
#include "app/CommandLineReply.h"
#include "app/DescriptorCheck.h"
#include "app/DisplayCheck.h"
#include "app/OutputLister.h"
#include "app/ProcessExit.h"
#include "app/QuitSignals.h"
#include "midi/SystemMidiPortDirectory.h"
#include "run/CommandLineOptions.h"
#include "run/ExitStatus.h"
#include "run/StreamLineWriter.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include "app/StandardStreams.h"
#endif

JUCE_CREATE_APPLICATION_DEFINE (Application)

namespace juce
{
// Set by JUCEApplicationBase::main from main's arguments and read by
// getCommandLineParameters; defined in juce_core.
extern const char* const* juce_argv;
extern int juce_argc;
} // namespace juce

namespace
{
// Answered before the application starts: no window, and no single-instance
// check that would swallow it while an updater window is open.
int listOutputs()
{
    const int status = OutputLister::list (std::make_shared<SystemMidiPortDirectory>(), std::cout, std::cerr);

    // A service that did not answer still holds its question, which nothing
    // may wait for or destroy.
    if (status == (int) ExitStatus::midiServiceUnavailable)
        ProcessExit::now (status);

    return status;
}

#if JUCE_WINDOWS
// A GUI program has no console of its own. It attaches to the one it was
// started from even when a script sends both streams to a file, since only
// a process on a console hears its Ctrl+C and its closing: a technician who
// stops the script must stop the upload too. What it prints (the output
// list, the outcome line, the second instance's note) goes to that console
// unless the stream already goes to a pipe or a file.
void attachToParentConsoleAndWriteToItUnlessRedirected()
{
    const auto redirected = [] (DWORD stream) { return GetFileType (GetStdHandle (stream)) != FILE_TYPE_UNKNOWN; };
    const bool outRedirected = redirected (STD_OUTPUT_HANDLE);
    const bool errRedirected = redirected (STD_ERROR_HANDLE);

    if (! AttachConsole (ATTACH_PARENT_PROCESS))
        return;

    if (! outRedirected)
        std::freopen ("CONOUT$", "w", stdout);

    if (! errRedirected)
        std::freopen ("CONOUT$", "w", stderr);
}
#else
// A stdout that was closed now leads to /dev/null, where every write
// succeeds; its stream must fail instead, so that nobody reports a list or
// a line as written when it went nowhere.
void failWritesToAClosedOutput (const StandardStreams& streams)
{
    if (streams.outputWasClosed())
    {
        std::cout.setstate (std::ios::badbit);
        StreamLineWriter::refuse (StreamLineWriter::Stream::out);
    }
}
#endif
} // namespace

#if JUCE_WINDOWS
int __stdcall WinMain (HINSTANCE, HINSTANCE, char*, int)
{
    attachToParentConsoleAndWriteToItUnlessRedirected();

    // On that console: a Ctrl+C from now on waits for the run to hear it.
    QuitSignals::blockInThisAndLaterThreads();

    // As Windows splits the line (CommandLineToArgvW), as a program started
    // from a console or a batch file gets it.
    const auto& options = CommandLineOptions::ofThisProcess();

    if (const auto status = CommandLineReply::answer (options, std::cout, std::cerr))
        return *status;

    if (options.listOutputs)
        return listOutputs();

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main();
}
#else
int main (int argc, char* rawArgv[])
{
    // A script's reader that went away (`| head`, a closed log pipe) must
    // not end a run with 141 and no word: a write fails instead, which the
    // list and the outcome line say on stderr, and the status stays the run's.
    std::signal (SIGPIPE, SIG_IGN);

    const StandardStreams standardStreams;
    failWritesToAClosedOutput (standardStreams);

    // JUCE reads the arguments as UTF-8, whatever they are (see argumentFromBytes).
    std::vector<std::string> arguments;
    std::vector<const char*> argv;

    for (int i = 0; i < argc; ++i)
        arguments.push_back (CommandLineOptions::argumentFromBytes (rawArgv[i]).toStdString());

    for (const auto& argument : arguments)
        argv.push_back (argument.c_str());

    argv.push_back (nullptr);

    // Read from the very arguments the application gets, so that what is
    // checked here is what the panel acts on: one argument each, never the
    // line JUCE joins them into, which loses where one ends.
    juce::juce_argv = argv.data();
    juce::juce_argc = argc;
    const auto& options = CommandLineOptions::ofThisProcess();

    if (const auto status = CommandLineReply::answer (options, std::cout, std::cerr))
        return *status;

    if (options.listOutputs)
        return listOutputs();

    // Before the display check starts its first thread.
    QuitSignals::blockInThisAndLaterThreads();

    // Before the display check, whose connection needs a descriptor too: a
    // display it cannot reach for want of one is no missing display.
    if (const auto problem = DescriptorCheck::findProblem(); problem.isNotEmpty())
        return (int) QuitSignals::refuseDeafStart (problem);

    const auto displayProblem = DisplayCheck::findProblem();

    if (displayProblem.isNotEmpty())
    {
        std::cerr << "NimboSwUpdater needs a graphical display, and there is none (" << displayProblem.toStdString()
                  << ").\n"
                     "Run it from a desktop session, or under a virtual display:\n"
                     "    xvfb-run -a "
                  << argv[0] << " [options]\n";
        return (int) ExitStatus::noDisplay;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, argv.data());
}
#endif
