/*
 * Turns one command-line string into the options it asks for, and turns the raw bytes of one
 * argument into text. The constructor splits the line into words, reads each as a lowercased name
 * with an optional value after '=', and sets the public fields. It stops at --file, whose path is
 * the rest of the line. Port options take their value either after '=' or from the next word, and
 * readPortOption checks it through parsePortNumber. Every fault goes to addProblem, which keeps
 * only the first, and argumentFromBytes takes bytes as UTF-8 only when isWellFormedUtf8 passes
 * them.
 */
#include "ui/CommandLineOptions.h"

#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A word's text without its quotes, with end as the index in the line just past the word, which
// --file needs in order to take the rest of the line as it stands.
struct Word
{
    juce::String text;
    int end = 0;
};

// Blanks separate words; a double-quoted stretch belongs to its word, without
// the quotes (how a path or a value with blanks reaches us from a shell or a
// Windows shortcut).
std::vector<Word> splitIntoWords (const juce::String& line)
{
    std::vector<Word> words;
    const int length = line.length();
    int i = 0;

    while (i < length)
    {
        while (i < length && juce::CharacterFunctions::isWhitespace (line[i]))
            ++i;

        if (i >= length)
            break;

        Word word;
        bool quoted = false;

        // A quote flips quoted and is dropped, so blanks inside quotes stay in the word:
        // --file="C:\My Files\a.syx" becomes the single word --file=C:\My Files\a.syx. An unclosed
        // quote runs to the end of the line.
        for (; i < length && (quoted || ! juce::CharacterFunctions::isWhitespace (line[i])); ++i)
        {
            if (line[i] == '"')
                quoted = ! quoted;
            else
                word.text += juce::String::charToString (line[i]);
        }

        word.end = i;
        words.push_back (word);
    }

    return words;
}

juce::String withoutOneQuotePair (juce::String path)
{
    // A quote cannot be part of a Windows file name, so one surrounding pair
    // is never meant literally.
    if (path.length() >= 2 && path.startsWithChar ('"') && path.endsWithChar ('"'))
        return path.substring (1, path.length() - 1);

    return path;
}

bool isHelpOption (const juce::String& name)
{
#if JUCE_WINDOWS
    if (name == "/?")
        return true;
#endif
    return name == "--help" || name == "-h";
}
} // namespace

CommandLineOptions::CommandLineOptions (const juce::String& commandLine)
{
    const auto words = splitIntoWords (commandLine);

    for (size_t i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i].text;
        // A word without '=' gives the whole word as name and an empty value; only the name is
        // lowercased, so a path or number keeps its case.
        const bool hasValue = word.containsChar ('=');
        const auto name = word.upToFirstOccurrenceOf ("=", false, false).toLowerCase();
        const auto value = word.fromFirstOccurrenceOf ("=", false, false);

        if (name == "--file")
        {
            // Everything after it, as it stands in the line: the path.
            hasFile = true;
            // The rest of the line keeps its quotes, so they are stripped here. For --file "a
            // b.syx" the value is empty, the rest trims to "a b.syx" and becomes a b.syx; for
            // --file=a b.syx the value a and the rest " b.syx" join into a b.syx. The break means
            // no later word is read as an option.
            filePath = withoutOneQuotePair ((value + commandLine.substring (words[i].end)).trim());
            break;
        }

        if (name == "--outputid" || name == "--inputid")
        {
            auto portValue = value;
            bool valueGiven = hasValue;

            // The next word is taken as the value unless it starts with "--". For --outputid 2 the
            // 2 is taken and skipped by ++i; for --outputid --autoupdate no value is taken, and
            // readPortOption reports the missing number.
            if (! hasValue && i + 1 < words.size() && ! words[i + 1].text.startsWith ("--"))
            {
                portValue = words[++i].text;
                valueGiven = true;
            }

            if (name == "--outputid")
                readPortOption (name, portValue, valueGiven, outputId, outputIdGiven);
            else
                readPortOption (name, portValue, valueGiven, inputId, inputIdGiven);

            continue;
        }

        const bool isFlag =
            name == "--autoupdate" || name == "--list-outputs" || name == "--version" || isHelpOption (name);

        if (! isFlag)
        {
            addProblem ("unknown option \"" + word + "\"");
            continue;
        }

        if (hasValue)
        {
            // --autoupdate=0 must not start an update, nor mean anything else;
            // yet the script that wrote it waits for an outcome line.
            autoUpdate = autoUpdate || name == "--autoupdate";
            addProblem (name + " takes no value (\"" + word + "\")");
            continue;
        }

        if (name == "--autoupdate")
            autoUpdate = true;
        else if (name == "--list-outputs")
            listOutputs = true;
        else if (name == "--version")
            showVersion = true;
        else
            showHelp = true;
    }
}

// Checks run in order: missing value, then not a number, then a conflicting repeat. The same
// number given twice is accepted.
void CommandLineOptions::readPortOption (const juce::String& name, const juce::String& value, bool hasValue,
                                         int& number, bool& given)
{
    if (! hasValue)
        return addProblem (name + " needs a number after it (1 is the first output)");

    const int parsed = parsePortNumber (value);

    if (parsed == 0)
        return addProblem (name + " needs a whole number from 1, not \"" + value + "\"");

    if (given && parsed != number)
        return addProblem (name + " is given twice, with " + juce::String (number) + " and " + juce::String (parsed));

    number = parsed;
    given = true;
}

void CommandLineOptions::addProblem (const juce::String& text)
{
    if (problem.isEmpty())
        problem = text;
}

// Zero doubles as the failure value, so "0" is refused like "x". "007" gives 7; "-1" and "+1" fail
// the digit check, and "2147483648" goes past the int range and gives 0.
int CommandLineOptions::parsePortNumber (const juce::String& text)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return 0;

    juce::int64 value = 0;

    for (auto c : text)
    {
        value = value * 10 + (c - '0');

        // Checked after each digit, so the int64 never holds more than ten times the int maximum
        // plus 9 and cannot overflow.
        if (value > std::numeric_limits<int>::max())
            return 0;
    }

    return (int) value;
}

// On non-Windows the four blanks stand in for ", /?" so that the help line's description lines up
// with the others.
juce::String CommandLineOptions::usage()
{
    return "Usage: NimboSwUpdater [--autoupdate [--outputid N]] [--file PATH]\n"
           "       NimboSwUpdater --list-outputs | --help | --version\n"
           "\n"
           "  --file PATH     send the firmware image in PATH instead of the built-in one;\n"
           "                  everything after --file is the path, so put it last\n"
           "  --autoupdate    select the output and start the update at once; quit when it\n"
           "                  has completed; print one outcome line per attempt on stdout\n"
           "  --outputid N    with --autoupdate: the output's number as --list-outputs\n"
           "                  prints it (1 is the first, and the one taken when not given);\n"
           "                  also --outputid=N\n"
           "  --inputid N     accepted, and selects nothing\n"
           "  --list-outputs  print the MIDI outputs as N<TAB>name and exit\n"
           "  --help, -h"
#if JUCE_WINDOWS
           ", /?"
#else
           "    "
#endif
           "  print this and exit\n"
           "  --version       print the program's name and version and exit\n"
           "Options ignore case.\n"
           "\n"
           "Exit status: 0 completed (or no --autoupdate), 2 no display, 3 unusable file,\n"
           "4 refused image, 5 no output, 6 output busy, 7 output not opened, 8 send failed,\n"
           "9 closed before completion, 10 another updater running, 11 MIDI service\n"
           "unavailable, 12 command line not understood, 13 display lost, 14 list not\n"
           "written, 15 too few files may be open. The README has the details and the\n"
           "outcome line's fields.\n";
}

namespace
{
/** Well-formed as RFC 3629 has it: no overlong forms, no surrogates, nothing
    above U+10FFFF. JUCE's own CharPointer_UTF8::isValidString is laxer. */
bool isWellFormedUtf8 (const juce::uint8* bytes, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Not a lead byte: a continuation byte, C0/C1 (always overlong), or
        // the start of something above U+10FFFF.
        if (lead < 0xC2 || lead > 0xF4)
            return false;

        // C2..DF take one continuation byte, E0..EF two, F0..F4 three; smallest is the least code
        // point each length may encode, so E0 80 80 (decoding to 0) is refused as overlong.
        const size_t extra = lead >= 0xF0 ? 3 : (lead >= 0xE0 ? 2 : 1);
        const juce::uint32 smallest = extra == 1 ? 0x80 : (extra == 2 ? 0x800 : 0x10000);

        // Fewer than extra bytes remain after the lead; a lead byte at the last index gives size -
        // i == 1.
        if (size - i <= extra)
            return false;

        // The mask keeps the lead's payload bits: 0x1F for two-byte, 0x0F for three-byte, 0x07 for
        // four-byte forms.
        juce::uint32 c = lead & (0x3Fu >> extra);

        for (size_t k = 1; k <= extra; ++k)
        {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;

            c = (c << 6) | (bytes[i + k] & 0x3Fu);
        }

        // F4 90 80 80 decodes to 0x110000 and is refused; ED A0 80 decodes to the surrogate 0xD800
        // and is refused too.
        if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;

        i += extra + 1;
    }

    return true;
}
} // namespace

// The bytes must end in a NUL, as strlen measures them.
juce::String CommandLineOptions::argumentFromBytes (const char* bytes)
{
    const auto size = std::strlen (bytes);
    const auto* const unsignedBytes = reinterpret_cast<const juce::uint8*> (bytes);

    if (isWellFormedUtf8 (unsignedBytes, size))
        return juce::String::fromUTF8 (bytes, (int) size);

    // Each byte widens to the code point of the same value, so 0xE0 becomes U+00E0; the pushed 0
    // ends the UTF-32 string.
    std::vector<juce::juce_wchar> latin1 (unsignedBytes, unsignedBytes + size);
    latin1.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (latin1.data()));
}
