#pragma once

#include <juce_core/juce_core.h>

/** What the command line asks for, read from its arguments (those after the
    program's name, as the system splits the line).

    Every argument must be an option or the value of the one before it.
    Case is ignored. "--file" takes the arguments after it up to the first
    option word as the path, one blank between them: a path given as one
    argument is taken byte for byte (never trimmed), and one that a person
    typed without quotes still holds its blanks.

    - "--file PATH" or "--file=PATH": the image to send.
    - "--autoupdate" (also "--autoupdate=1"): select an output and start at once.
    - "--outputid N" or "--outputid=N": the output's number, a whole number
      from 1. "--inputid" and the value after it are read and ignored.
    - "--log FILE" or "--log=FILE": the run's log goes to FILE.
    - "--outputname NAME" or "--outputname=NAME": with --autoupdate, the
      output by its name instead of its number.
    - "--unattended": with --autoupdate, no box and no window left open.
    - "--progress": with --autoupdate, progress lines on stderr.
    - "--list-outputs", "--help" (also "-h", and "/?" on Windows), "--version".

    The options that only say how an automatic update runs (--outputid,
    --outputname, --unattended, --progress) make a line without --autoupdate
    a script's that cannot be followed: a script that left it out would
    wait for a person's window.

    What is not understood (an unknown word, a bad or missing value, one
    option given twice with different values, options after the path, or a
    line that is nothing but a path) refuses a script's line, one with
    --autoupdate or --list-outputs, or a word that misspells one of them
    (see the README): it has a problem. A person's line goes on without it,
    and ignored says what was left out. Both name what the user gave with
    anything that could break or reorder their line escaped.
*/
class CommandLineOptions
{
public:
    explicit CommandLineOptions (const juce::StringArray& arguments);

    /** The arguments of a command line given as one string, as a test or a
        shortcut writes it: split at blanks, a double-quoted stretch part of
        its argument without the quotes. */
    explicit CommandLineOptions (const juce::String& commandLine);

    static juce::StringArray splitIntoArguments (const juce::String& commandLine);

    /** The options of this process's own arguments, read once: the program
        answers, starts and ends by the same reading. */
    static const CommandLineOptions& ofThisProcess();

    bool hasFile = false;
    juce::String filePath;
    /** --autoupdate was given, or misspelt (the line then has a problem,
        whose outcome line the script waits for). */
    bool autoUpdate = false;
    /** 1 when --outputid is not given. */
    int outputId = 1;
    bool outputIdGiven = false;
    /** --outputname: the output with exactly this name, else the only one
        whose name holds it ignoring case; empty when not given. */
    juce::String outputName;
    /** --unattended: an automatic update that never waits for a person. */
    bool unattended = false;
    /** --progress: lines on stderr while the upload runs (ProgressReport). */
    bool progress = false;
    bool listOutputs = false;
    bool showHelp = false;
    bool showVersion = false;
    /** The arguments as the program got them, for the run's log. */
    juce::StringArray argumentsGiven;
    /** The file given with --log; empty when none was. */
    juce::String logPath;

    /** Why a script's line cannot be followed, in one clause that names the
        option; empty when it can. The first problem found. */
    juce::String problem;

    /** What a person's line holds that was not understood and is left out,
        as one sentence for a box; empty when nothing was. Never set together
        with problem. */
    juce::String ignored;

    /** A person's line that ignored a word in the form of an option (it
        begins with a dash): it may come from a script with a typo no near
        miss catches, which must not take a quit for success. */
    bool mayBeAScript = false;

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
    void readArguments (const juce::StringArray& arguments);
    void readOutputId (const juce::String& value, bool hasValue);
    void readOutputName (const juce::String& value, bool hasValue);
    void refuseWithoutAutoUpdate();
    void complain (const juce::String& text);

    // Set by --autoupdate or --list-outputs in any form: a script waits for
    // the answer, and guessing what it meant could flash the wrong pedal.
    bool scriptLine = false;
    // Past the first option word after the path: one complaint covers it all.
    bool pastPath = false;
    juce::StringArray complaints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandLineOptions)
};
