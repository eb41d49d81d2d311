#include "app/CommandLineReply.h"

#include "app/Application.h"
#include "firmware/FirmwareImage.h"
#include "midi/MidiStack.h"
#include "ui/ContentComp.h"
#include "ui/ExitStatus.h"
#include "ui/UpdateRun.h"

#include <ostream>

std::optional<int> CommandLineReply::answer (const CommandLineOptions& options, std::ostream& out, std::ostream& err)
{
    // Asking for help is never an error, whatever else the line holds.
    if (options.showHelp)
    {
        out << CommandLineOptions::usage() << std::flush;
        return (int) ExitStatus::success;
    }

    if (options.showVersion)
    {
        out << versionText() << std::flush;
        return (int) ExitStatus::success;
    }

    if (options.problem.isEmpty())
    {
        // The box says it too, but only once the window is up, and a person
        // at a terminal reads this first.
        if (options.ignored.isNotEmpty())
            err << "NimboSwUpdater: " << options.ignored.substring (0, 1).toLowerCase() << options.ignored.substring (1)
                << std::endl;

        return std::nullopt;
    }

    err << "NimboSwUpdater: " << options.problem << "; nothing was started (NimboSwUpdater --help lists the options)."
        << std::endl;

    if (options.autoUpdate)
        out << UpdateRun::lineWithoutRun (UpdateAttempt::Ending::usageError, options.filePath,
                                          options.outputIdGiven ? options.outputId : 0)
            << std::endl;

    return (int) ExitStatus::usageError;
}

juce::String CommandLineReply::versionText()
{
    auto image = FirmwareImage::createBuiltIn();
    image->name = ContentComp::builtInImageName;

    return juce::String ("NimboSwUpdater ") + Application::version + " (" + Application::name + ")\n"
           + "Built-in firmware: " + ContentComp::titleFor (*image) + "\n"
           + "MIDI: " + MidiStack::describe (MidiStack::current()) + "\n";
}
