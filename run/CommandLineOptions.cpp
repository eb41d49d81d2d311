/*
 * Reads a command line, given as system-split arguments or as one string split here, into the
 * option fields and the complaint lists. The constructor first decides whether the whole line is
 * one bare path, otherwise walks it word by word in readArguments, and then lets
 * refuseWithoutAutoUpdate add the complaints that need the whole line seen. Every complaint goes
 * through complain, which drops any raised after the words that follow a --file path. A line
 * marked as a script's keeps only its first complaint as problem; any other line joins them all
 * into ignored.
 */
#include "run/CommandLineOptions.h"

#include "run/ExitStatus.h"
#include "run/OutcomeLine.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <utf8.h>

namespace
{
// The text before the first '=', lowercased; a word with no '=' is taken whole, so "--FILE=x" and
// "--file" both name "--file".
juce::String nameOf (const juce::String& word) { return word.upToFirstOccurrenceOf ("=", false, false).toLowerCase(); }

bool isHelpOption (const juce::String& name)
{
#if JUCE_WINDOWS
    // "/?" counts as help only on Windows; elsewhere it is an unknown word.
    if (name == "/?")
        return true;
#endif
    return name == "--help" || name == "-h";
}

bool isDash (juce::juce_wchar c)
{
    // Hyphens and dashes a word processor or a web page puts in place of a
    // typed one (en and em dash among them), and the minus sign.
    return c == '-' || (c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0xfe58 || c == 0xfe63 || c == 0xff0d;
}

bool isBlank (juce::juce_wchar c)
{
    // JUCE's whitespace plus a fixed set of further code points, skipped before a leading dash and
    // dropped from a word checked for a misspelling.
    return juce::CharacterFunctions::isWhitespace (c) || c == 0xa0 || c == 0xad || (c >= 0x2000 && c <= 0x200b)
           || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff;
}

bool startsWithDash (const juce::String& word)
{
    auto p = word.getCharPointer();

    // An all-blank word stops at the string's terminating 0, which is not a dash, so it does not
    // start with one.
    while (isBlank (*p))
        ++p;

    return isDash (*p);
}

// At most one letter added, dropped, replaced, or two neighbours swapped.
bool withinOneTypo (const std::u32string& a, const std::u32string& b)
{
    // Swapping the arguments makes a the shorter, so only b can hold an added letter.
    if (a.size() > b.size())
        return withinOneTypo (b, a);

    if (b.size() - a.size() > 1)
        return false;

    // i ends at the first place the two differ; everything before it matches.
    size_t i = 0;

    while (i < a.size() && a[i] == b[i])
        ++i;

    // a is a prefix of b: equal, or b has one letter added at its end, as "autoupdat" against
    // "autoupdate".
    if (i == a.size())
        return true;

    // One letter added in b at i: skip b[i] and the rests must match, as "autopdate" (i = 4)
    // against "autoupdate".
    if (a.size() < b.size())
        return a.compare (i, std::u32string::npos, b, i + 1, std::u32string::npos) == 0;

    // The i + 1 bound keeps a[i + 1] in range; "autuopdate" against "autoupdate" differs at i = 3
    // with u and o crossed, and the rests from 5 match.
    const bool swapped = i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i];
    // A letter replaced at i needs only the rests from i + 1 to match.
    return a.compare (i + 1, std::u32string::npos, b, i + 1, std::u32string::npos) == 0
           || (swapped && a.compare (i + 2, std::u32string::npos, b, i + 2, std::u32string::npos) == 0);
}

// The script's option a word misspells, if any: a word that begins with a
// dash of any kind and is --autoupdate or --list-outputs once case, dashes
// and blanks are dropped, give or take one typo. A person's window would
// wait for a person, and the script that meant the option with it.
const char* misspeltOption (const juce::String& word)
{
    if (! startsWithDash (word))
        return nullptr;

    std::u32string letters;

    // The copy stops at '=' so a value is never read as part of the name. The cap of 16 letters
    // bounds the work: a word that long differs in length by more than one from both names and
    // fails either way.
    for (auto p = word.getCharPointer(); ! p.isEmpty() && *p != '=' && letters.size() < 16; ++p)
        if (! isDash (*p) && ! isBlank (*p))
            letters.push_back ((char32_t) juce::CharacterFunctions::toLowerCase (*p));

    if (withinOneTypo (letters, U"autoupdate"))
        return "--autoupdate";

    if (withinOneTypo (letters, U"listoutputs"))
        return "--list-outputs";

    return nullptr;
}

// A misspelt option also counts, so it ends a --file path or an option's value instead of being
// taken into it.
bool isOptionWord (const juce::String& word)
{
    const auto name = nameOf (word);
    return name == "--file" || name == "--autoupdate" || name == "--outputid" || name == "--outputname"
           || name == "--inputid" || name == "--unattended" || name == "--progress" || name == "--list-outputs"
           || name == "--version" || name == "--log" || isHelpOption (name) || misspeltOption (word) != nullptr;
}

// What the user gave, in one line of a message: a tab or a line break in it
// must not break the line that names it.
juce::String inQuotes (const juce::String& text) { return "\"" + OutcomeLine::readable (text) + "\""; }

// The words from start up to, not including, end; an empty range gives an empty string.
juce::String joined (const juce::StringArray& arguments, int start, int end)
{
    juce::StringArray part;

    for (int i = start; i < end; ++i)
        part.add (arguments[i]);

    return part.joinIntoString (" ");
}

// A file dropped on the program, or a path typed without --file: nothing on
// the line looks like an option, so the arguments are more likely one path
// with blanks than several words.
bool isBarePath (const juce::StringArray& arguments)
{
    // An empty line is not a bare path, so it gets no complaint.
    return ! arguments.isEmpty()
           && std::none_of (arguments.begin(), arguments.end(),
                            [] (const juce::String& argument)
                            { return startsWithDash (argument) || isOptionWord (argument); });
}
} // namespace

const CommandLineOptions& CommandLineOptions::ofThisProcess()
{
    // A function-local static: built on the first call, and every later call returns the same
    // reading.
    static const CommandLineOptions options (juce::JUCEApplicationBase::getCommandLineParameterArray());
    return options;
}

CommandLineOptions::CommandLineOptions (const juce::String& commandLine)
    : CommandLineOptions (splitIntoArguments (commandLine))
{
}

CommandLineOptions::CommandLineOptions (const juce::StringArray& arguments) : argumentsGiven (arguments)
{
    // A bare path is never read word by word, so it sets none of the options and, having no option
    // word, never makes the line a script's.
    if (isBarePath (arguments))
        complain ("the path " + inQuotes (arguments.joinIntoString (" "))
                  + " without --file (to send a file, start the updater with --file PATH)");
    else
        readArguments (arguments);

    // Run after the whole line is read: it needs every flag and whether --autoupdate came anywhere
    // on it.
    refuseWithoutAutoUpdate();

    // A script's line with no complaint gets an empty problem, as juce::StringArray's operator[]
    // gives an empty string for an index out of range.
    if (scriptLine)
        problem = complaints[0];
    else if (! complaints.isEmpty())
        ignored = "Ignored on the command line: " + complaints.joinIntoString ("; ") + ".";
}

// A double quote starts an argument but adds no character, so "" alone gives one empty argument,
// and a"b c"d gives "ab cd". A quote left open runs to the end of the text, blanks and all.
juce::StringArray CommandLineOptions::splitIntoArguments (const juce::String& commandLine)
{
    juce::StringArray arguments;
    std::u32string argument;
    bool inArgument = false;
    bool quoted = false;

    // Character by character through the text once: indexing a juce::String
    // walks it from its start each time.
    for (auto p = commandLine.getCharPointer();; ++p)
    {
        const auto c = *p;

        if (c == 0 || (! quoted && juce::CharacterFunctions::isWhitespace (c)))
        {
            if (inArgument)
                arguments.add (juce::String (juce::CharPointer_UTF32 ((const juce::juce_wchar*) argument.c_str())));

            argument.clear();
            inArgument = false;

            if (c == 0)
                return arguments;

            continue;
        }

        inArgument = true;

        if (c == '"')
            quoted = ! quoted;
        else
            argument.push_back ((char32_t) c);
    }
}

void CommandLineOptions::readArguments (const juce::StringArray& arguments)
{
    const int count = arguments.size();

    for (int i = 0; i < count; ++i)
    {
        const auto& word = arguments[i];
        // "--file=" has a value, though an empty one; hasValue tells it apart from "--file".
        const bool hasValue = word.containsChar ('=');
        const auto name = nameOf (word);
        const auto value = word.fromFirstOccurrenceOf ("=", false, false);

        if (name == "--file")
        {
            // A second --file is only reached after the first one's path ended at an option, so
            // pastPath is already set and it is skipped without a word.
            if (hasFile)
                continue;

            auto next = i + 1;

            while (next < count && ! isOptionWord (arguments[next]))
                ++next;

            // Byte for byte as the argument holds it: a name that ends in a
            // line break or a tab is another file than the one without.
            hasFile = true;
            filePath = joined (arguments, i + 1, next);

            // The '=' value comes first: "--file=a b" gives value "a", then the word "b", and the
            // path "a b".
            if (value.isNotEmpty())
                filePath = filePath.isEmpty() ? value : value + " " + filePath;

            if (next < count)
            {
                // Still read for what they ask, so that a script's slip is
                // refused (and its line names its output), not taken as part
                // of a path that then names no file.
                complain (inQuotes (joined (arguments, next, count)) + " follows "
                          + (filePath.isEmpty() ? juce::String ("--file, which names no path")
                                                : "the path " + inQuotes (filePath) + " given with --file")
                          + " (options must come before --file)");
                pastPath = true;
            }

            // The loop's increment then lands on the first word after the path, which is read as
            // an option.
            i = next - 1;
            continue;
        }

        if (name == "--outputid" || name == "--inputid")
        {
            auto portValue = value;
            bool valueGiven = hasValue;

            // Only a word starting with "--" is refused as the value here, so "--outputid -3"
            // takes "-3" and parsePortNumber rejects it. --inputid's value is read the same way
            // and dropped.
            if (! hasValue && i + 1 < count && ! arguments[i + 1].startsWith ("--"))
            {
                portValue = arguments[++i];
                valueGiven = true;
            }

            if (name == "--outputid")
                readOutputId (portValue, valueGiven);

            continue;
        }

        if (name == "--log")
        {
            auto path = value;

            if (! hasValue && i + 1 < count && ! isOptionWord (arguments[i + 1]))
                path = arguments[++i];

            // The same --log path given twice is accepted; only a different one is refused.
            if (path.isEmpty())
                complain ("--log needs the path of a file after it");
            else if (logPath.isNotEmpty() && path != logPath)
                complain ("--log is given twice, with " + inQuotes (logPath) + " and " + inQuotes (path));
            else
                logPath = path;

            continue;
        }

        if (name == "--outputname")
        {
            // A name may begin with a dash; only an option after it says
            // that the name was left out.
            if (hasValue)
                readOutputName (value, true);
            else if (i + 1 < count && ! isOptionWord (arguments[i + 1]))
                readOutputName (arguments[++i], true);
            else
                readOutputName ({}, false);

            continue;
        }

        if (name == "--autoupdate")
        {
            scriptLine = true;
            autoUpdate = true;

            // --autoupdate marks the line a script's even when its value is refused.
            if (hasValue && value != "1")
                complain ("--autoupdate takes no value but 1 (" + inQuotes (word) + ")");

            continue;
        }

        const bool isFlag = name == "--unattended" || name == "--progress" || name == "--list-outputs"
                            || name == "--version" || isHelpOption (name);

        if (! isFlag)
        {
            if (const auto* meant = misspeltOption (word))
            {
                scriptLine = true;
                // Its script waits for the usage error's outcome line.
                autoUpdate = autoUpdate || juce::String (meant) == "--autoupdate";
                complain (inQuotes (word) + " is not an option (" + meant + " misspelt?)");
            }
            else
            {
                // Only an unknown word that begins with a dash sets this; any unknown word is
                // still complained of.
                mayBeAScript = mayBeAScript || startsWithDash (word);
                complain ("unknown option " + inQuotes (word));
            }

            continue;
        }

        // --list-outputs marks the line a script's even when it carries a value and is refused.
        scriptLine = scriptLine || name == "--list-outputs";

        if (hasValue)
            complain (name + " takes no value (" + inQuotes (word) + ")");
        else if (name == "--unattended")
            unattended = true;
        else if (name == "--progress")
            progress = true;
        else if (name == "--list-outputs")
            listOutputs = true;
        else if (name == "--version")
            showVersion = true;
        else
            showHelp = true;
    }
}

void CommandLineOptions::readOutputId (const juce::String& value, bool hasValue)
{
    if (! hasValue)
        return complain ("--outputid needs a number after it (1 is the first output)");

    const int parsed = parsePortNumber (value);

    // 0 covers every value refused: "0", a sign, a non-digit, an empty string, or a number beyond
    // the int range.
    if (parsed == 0)
        return complain ("--outputid needs a whole number from 1, not " + inQuotes (value));

    // The same number given twice is accepted, as "--outputid 2 --outputid=02".
    if (outputIdGiven && parsed != outputId)
        return complain ("--outputid is given twice, with " + juce::String (outputId) + " and "
                         + juce::String (parsed));

    outputId = parsed;
    outputIdGiven = true;
}

void CommandLineOptions::readOutputName (const juce::String& value, bool hasValue)
{
    if (! hasValue)
        return complain ("--outputname needs the output's name after it");

    // An empty name is part of every name.
    if (value.isEmpty())
        return complain ("--outputname needs a name, not an empty one");

    // The names are compared case-sensitively, so "Pedal" and "pedal" count as two.
    if (outputName.isNotEmpty() && value != outputName)
        return complain ("--outputname is given twice, with " + inQuotes (outputName) + " and " + inQuotes (value));

    outputName = value;
}

void CommandLineOptions::refuseWithoutAutoUpdate()
{
    // Both given make the line a script's even without --autoupdate, and this complaint comes
    // before those the loop below adds.
    if (outputIdGiven && outputName.isNotEmpty())
    {
        scriptLine = true;
        complain ("--outputid and --outputname both choose the output; give one of them");
    }

    // With --autoupdate every option below belongs on the line; without it each one given adds its
    // own complaint.
    if (autoUpdate)
        return;

    const std::pair<bool, const char*> automaticOnly[] = { { outputIdGiven, "--outputid" },
                                                           { outputName.isNotEmpty(), "--outputname" },
                                                           { unattended, "--unattended" },
                                                           { progress, "--progress" } };

    for (const auto& [given, option] : automaticOnly)
    {
        if (given)
        {
            scriptLine = true;
            complain (juce::String (option) + " is for an automatic update, and the line has no --autoupdate");
        }
    }
}

void CommandLineOptions::complain (const juce::String& text)
{
    // The complaint about the words after the path is added before pastPath is set, so it is kept
    // and only later ones are dropped.
    if (! pastPath)
        complaints.add (text);
}

int CommandLineOptions::parsePortNumber (const juce::String& text)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return 0;

    // Kept in 64 bits and checked after each digit, so the value never passes the int range by
    // more than one digit before it is refused; "007" gives 7, "2147483648" gives 0.
    juce::int64 value = 0;

    for (auto c : text)
    {
        value = value * 10 + (c - '0');

        if (value > std::numeric_limits<int>::max())
            return 0;
    }

    return (int) value;
}

juce::String CommandLineOptions::usage()
{
    juce::String text = "Usage: NimboSwUpdater [--autoupdate [--outputid N | --outputname NAME]\n"
                        "                      [--unattended] [--progress]] [--file PATH]\n"
                        "  or:  NimboSwUpdater --list-outputs | --help | --version\n"
                        "\n"
                        "  --file PATH     send the firmware image in PATH instead of the built-in one;\n"
                        "                  put it last: the path runs up to the next option\n"
                        "  --autoupdate    select the output and start the update at once; quit when it\n"
                        "                  has completed; print one outcome line per attempt on stdout;\n"
                        "                  also --autoupdate=1\n"
                        "  --outputid N    with --autoupdate: the output's number as --list-outputs\n"
                        "                  prints it (1 is the first, and the one taken when not given);\n"
                        "                  also --outputid=N\n"
                        "  --outputname NAME\n"
                        "                  with --autoupdate, instead of --outputid: the output named\n"
                        "                  NAME, else the only one whose name holds NAME in any case;\n"
                        "                  waited for as long as the list (status 5 when none comes,\n"
                        "                  12 when several match)\n"
                        "  --unattended    with --autoupdate: never wait for a person; no box, and the\n"
                        "                  program ends after the attempt, however it ended\n"
                        "  --progress      with --autoupdate: lines on stderr while the upload runs, at\n"
                        "                  every tenth of the image and at most four a second\n"
                        "  --inputid N     ignored, whatever N is: it selects nothing\n"
                        "  --log FILE      write the run's log to FILE (added to its end) instead of a\n"
                        "                  new file in the log folder\n"
                        "  --list-outputs  print the MIDI outputs as N<TAB>name and exit\n"
                        "  --help, -h"
#if JUCE_WINDOWS
                        ", /?"
#else
                        "    "
#endif
                        "  print this and exit\n"
                        "  --version       print the program's name and version and exit\n"
                        "\n"
                        "Options ignore case and come before --file. With --autoupdate or --list-outputs\n"
                        "(also misspelt, as -autoupdate or --autoupdat) a word that is not understood\n"
                        "starts nothing (status 12); without them the window opens and says what was\n"
                        "ignored.\n"
                        "\n"
                        "Every update run is logged, for support: the newest 20 logs are kept in\n"
#if JUCE_WINDOWS
                        "%LOCALAPPDATA%\\NimboSwUpdater.\n"
#else
                        "$XDG_STATE_HOME/NimboSwUpdater (~/.local/state/NimboSwUpdater by default).\n"
#endif

                        "\n"
                        "Exit status:\n";

    // Each status number right-aligned in four places, then its words, in the order
    // exitStatusMeanings holds them.
    for (const auto& meaning : exitStatusMeanings)
        text << juce::String ((int) meaning.status).paddedLeft (' ', 4) << "  " << meaning.words << "\n";

    return text + "The README has the details and the outcome line's fields.\n";
}

juce::String CommandLineOptions::argumentFromBytes (const char* bytes)
{
    // The bytes run up to the first zero byte, so an argument ends there.
    const auto size = std::strlen (bytes);
    const auto* const unsignedBytes = reinterpret_cast<const juce::uint8*> (bytes);

    // Well-formed as RFC 3629 has it (no overlong forms, no surrogates,
    // nothing above U+10FFFF); JUCE's own CharPointer_UTF8::isValidString is laxer.
    if (utf8::is_valid (bytes, bytes + size))
        return juce::String::fromUTF8 (bytes, (int) size);

    // Each byte becomes the code point of the same value, as ISO-8859-1 maps them, and the 0 added
    // after them ends the UTF-32 string.
    std::vector<juce::juce_wchar> latin1 (unsignedBytes, unsignedBytes + size);
    latin1.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (latin1.data()));
}
