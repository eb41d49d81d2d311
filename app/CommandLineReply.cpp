#include "app/CommandLineReply.h"

#include "app/Application.h"
#include "firmware/FirmwareImage.h"
#include "midi/MidiStack.h"
#include "run/ExitStatus.h"
#include "run/UpdateRun.h"
#include "ui/ContentComp.h"

#include <ostream>

namespace
{
// A reader that went away (SIGPIPE is ignored, so the write fails) or a full
// disk shows only once the text is flushed. The status stays the answer's:
// whoever reads stderr learns that stdout lost it.
void writeOrSay (std::ostream& out, std::ostream& err, const juce::String& text, const juce::String& whatWasLost)
{
    out << text << std::flush;

    if (! out)
        err << "NimboSwUpdater: " << whatWasLost << std::endl;
}
} // namespace

std::optional<int> CommandLineReply::answer (const CommandLineOptions& options, std::ostream& out, std::ostream& err)
{
    // Asking for help is never an error, whatever else the line holds.
    if (options.showHelp)
    {
        writeOrSay (out, err, CommandLineOptions::usage(), "the usage could not be written to stdout.");
        return (int) ExitStatus::success;
    }

    if (options.showVersion)
    {
        writeOrSay (out, err, versionText(), "the version could not be written to stdout.");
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
    {
        const auto line = UpdateRun::lineWithoutRun (UpdateAttempt::Ending::usageError, options.filePath,
                                                     options.outputIdGiven ? options.outputId : 0);
        writeOrSay (out, err, line + "\n", "the outcome line could not be written to stdout: " + line);
    }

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
