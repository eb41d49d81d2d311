// The command line, as the program receives it: the input is its arguments,
// separated by NUL bytes, in whatever bytes a shell can pass (UTF-8 or not),
// and they go the way main() sends them. Read as the program reads them (the
// arguments JUCE hands on), and as the line they make when joined and split
// again at blanks.

#include "FuzzTarget.h"
#include "run/CommandLineOptions.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <string>
#include <vector>

namespace juce
{
// Set by JUCEApplicationBase::main from main's arguments; getCommandLineParameters
// reads them. Defined in juce_core.
extern const char* const* juce_argv;
extern int juce_argc;
} // namespace juce

namespace
{
// A line given as one string is split at blanks, and a path of several
// words joined again with one: only what is neither a blank nor a quote
// must come through as it stood.
juce::String withoutQuotesOrBlanks (const juce::String& text)
{
    juce::String kept;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p != '"' && ! juce::CharacterFunctions::isWhitespace (*p))
            kept << juce::String::charToString (*p);

    return kept;
}

juce::String joinedLine (const juce::String& line) { return line; }
juce::String joinedLine (const juce::StringArray& arguments) { return arguments.joinIntoString (" "); }

juce::String withAutoUpdate (const juce::String& line) { return "--autoupdate " + line; }

juce::StringArray withAutoUpdate (juce::StringArray arguments)
{
    arguments.insert (0, "--autoupdate");
    return arguments;
}

template <typename Line>
void checkOptions (const Line& line)
{
    const CommandLineOptions options (line);
    const auto commandLine = joinedLine (line);

    fuzzExpect (options.outputId >= 1, "the output number is never below 1");
    fuzzExpect (options.outputIdGiven || options.outputId == 1, "the first output when none is given");

    if (options.outputIdGiven && options.problem.isEmpty())
        fuzzExpect (commandLine.containsIgnoreCase ("--outputid"), "a number only from --outputid");

    if (options.autoUpdate && options.problem.isEmpty())
        fuzzExpect (commandLine.containsIgnoreCase ("--autoupdate"), "an automatic update only when asked for");

    fuzzExpect (options.problem.isEmpty() || options.ignored.isEmpty(), "a line is refused or forgiven, not both");

    if (options.autoUpdate || options.listOutputs)
        fuzzExpect (options.ignored.isEmpty(), "a script's line is never forgiven");

    if (options.ignored.isNotEmpty())
        fuzzExpect (CommandLineOptions (withAutoUpdate (line)).problem.isNotEmpty(),
                    "what a person's start leaves out, an automatic update refuses");

    if (options.hasFile)
        fuzzExpect (withoutQuotesOrBlanks (commandLine).contains (withoutQuotesOrBlanks (options.filePath)),
                    "the file path is taken from the command line");
    else
        fuzzExpect (options.filePath.isEmpty(), "no path without --file");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> rawArguments { "NimboSwUpdater" };
    rawArguments.emplace_back();

    for (std::size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
            rawArguments.emplace_back();
        else
            rawArguments.back().push_back ((char) data[i]);
    }

    // As main() hands them on, to JUCE and to its own reading.
    std::vector<std::string> arguments;
    std::vector<const char*> argv;
    juce::StringArray plain;

    for (const auto& raw : rawArguments)
        arguments.push_back (CommandLineOptions::argumentFromBytes (raw.c_str()).toStdString());

    for (const auto& argument : arguments)
        argv.push_back (argument.c_str());

    for (std::size_t i = 1; i < arguments.size(); ++i)
        plain.add (juce::String::fromUTF8 (arguments[i].c_str()));

    argv.push_back (nullptr);
    juce::juce_argv = argv.data();
    juce::juce_argc = (int) arguments.size();

    checkOptions (juce::JUCEApplicationBase::getCommandLineParameterArray());
    checkOptions (plain.joinIntoString (" "));

    juce::juce_argv = nullptr;
    juce::juce_argc = 0;
    return 0;
}
