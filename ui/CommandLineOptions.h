#pragma once

#include <juce_core/juce_core.h>

/** What the command line asks for, read from the parameters as one string.

    The line is split into words at blanks (a double-quoted stretch is one
    word without its quotes), and every word must be an option or the value
    of the one before it. Case is ignored. "--file" takes what follows it as
    the path, as it stands in the line up to the first option word (trimmed,
    with one surrounding pair of double quotes removed), so that a path may
    hold blanks and words that merely look like options.

    - "--file PATH" or "--file=PATH": the image to send.
    - "--autoupdate" (also "--autoupdate=1"): select an output and start at once.
    - "--outputid N" or "--outputid=N": the output's number, a whole number
      from 1. "--inputid" and the value after it are read and ignored.
    - "--log FILE" or "--log=FILE": the run's log goes to FILE.
    - "--list-outputs", "--help" (also "-h", and "/?" on Windows), "--version".

    What is not understood (an unknown word, a bad or missing value, one
    option given twice with different values, options after the path, or a
    line that is nothing but a path) refuses a script's line, one with
    --autoupdate or --list-outputs: it has a problem. A person's line goes on
    without it, and ignored says what was left out.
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
    bool listOutputs = false;
    bool showHelp = false;
    bool showVersion = false;
    /** The file given with --log; empty when none was. */
    juce::String logPath;

    /** Why a script's line cannot be followed, in one clause that names the
        option; empty when it can. The first problem found. */
    juce::String problem;

    /** What a person's line holds that was not understood and is left out,
        as one sentence for a box; empty when nothing was. Never set together
        with problem. */
    juce::String ignored;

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
    void readWords (const juce::String& commandLine);
    void readOutputId (const juce::String& value, bool hasValue);
    void complain (const juce::String& text);

    // Set by --autoupdate or --list-outputs in any form: a script waits for
    // the answer, and guessing what it meant could flash the wrong pedal.
    bool scriptLine = false;
    // Past the first option word after the path: one complaint covers it all.
    bool pastPath = false;
    juce::StringArray complaints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandLineOptions)
};
