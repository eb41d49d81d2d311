#pragma once

#include <juce_core/juce_core.h>

/** What the command line asks for, read from the parameters as one string.

    Options are read up to "--file"; everything after it is the path, trimmed,
    with one surrounding pair of double quotes removed (so that a path may
    hold words that look like options). Before it, the line is split into
    words at blanks (a double-quoted stretch is one word without its quotes),
    and every word must be an option or the value of the one before it. Case
    is ignored.

    - "--file PATH" or "--file=PATH": the image to send.
    - "--autoupdate": select an output and start at once.
    - "--outputid N" or "--outputid=N": the output's number, a whole number
      from 1; the same for "--inputid", which selects nothing.
    - "--list-outputs", "--help" (also "-h", and "/?" on Windows), "--version".

    A line that cannot be followed (an unknown option, a value that is not a
    number from 1, a missing value, one option given twice with different
    values) has a problem: then nothing may be started from it.
*/
class CommandLineOptions
{
public:
    explicit CommandLineOptions (const juce::String& commandLine);

    bool hasFile = false;
    juce::String filePath;
    bool autoUpdate = false;
    /** 1 when --outputid is not given. */
    int outputId = 1;
    bool outputIdGiven = false;
    int inputId = 1;
    bool listOutputs = false;
    bool showHelp = false;
    bool showVersion = false;

    /** Why the line cannot be followed, in one sentence that names the
        option; empty when it can. The first problem found. */
    juce::String problem;

    /** The text --help prints. */
    static juce::String usage();

    /** One command-line argument, given as the bytes the system passed, as
        text: the bytes as they are when they are well-formed UTF-8, otherwise
        read byte by byte as ISO-8859-1 (Latin-1). JUCE's strings take any
        bytes for UTF-8, and some that are not (a Latin-1 'à', 0xE0, or the
        overlong C0 80 that JUCE's own UTF-8 check lets through) make them
        write past their own buffer; so no argument may reach JUCE before it
        went through here. */
    static juce::String argumentFromBytes (const char* bytes);

    /** A port number as the options take it: decimal digits only, from 1 up
        to the int range; 0 for anything else. */
    static int parsePortNumber (const juce::String& text);

private:
    void readPortOption (const juce::String& name, const juce::String& value, bool hasValue, int& number, bool& given);
    void addProblem (const juce::String& text);

    bool inputIdGiven = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandLineOptions)
};
