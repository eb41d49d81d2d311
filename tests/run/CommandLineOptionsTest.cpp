/*
 * Checks how CommandLineOptions reads a command line, given either as one string or as the
 * arguments one by one. A line with a script's word (--autoupdate, --list-outputs, or a valid
 * --outputid) reports its first fault in problem, while a person's line collects every fault as
 * clauses in ignored. The rows fix case-insensitive whole-word options, value checks, the output
 * choice, the --file path and misspelling detection. The last tests cover bytes that are not UTF-8
 * and the exit-status table in the usage text.
 */
#include "run/CommandLineOptions.h"
#include "run/ExitStatus.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace
{
// Builds the sentence expected in ignored from "; "-joined clauses; an empty argument means
// nothing was ignored and gives an empty String.
juce::String ignoredSentence (const char* clauses)
{
    return *clauses == 0 ? juce::String() : "Ignored on the command line: " + juce::String::fromUTF8 (clauses) + ".";
}
} // namespace

// A script's line (--autoupdate, --list-outputs) is refused for what a
// person's line is forgiven.
TEST (CommandLine, OptionsAreWholeWordsIgnoringCaseAndAnythingElseIsRefusedOrIgnored)
{
    // One case: the line, the autoUpdate flag it must give, and the expected problem and ignored
    // clauses.
    struct Row
    {
        const char* line;
        bool autoUpdate;
        const char* problem; // empty: the line can be followed
        const char* ignored; // what a person's start leaves out, in clauses
    };

    // Repeats and surrounding blanks are harmless, quotes around a token are dropped, and "=1" is
    // taken after --autoupdate, as the rows show.
    const Row rows[] = {
        { "", false, "", "" },
        { "--AutoUpdate", true, "", "" },
        { "  --autoupdate   --autoupdate ", true, "", "" },
        { "--autoupdate=1", true, "", "" },
        { "--AUTOUPDATE=\"1\" --autoupdate", true, "", "" },
        { "--autoupdate-now", false, "", "unknown option \"--autoupdate-now\"" },
        { "x--autoupdate --outputid 2", false, "unknown option \"x--autoupdate\"", "" },
        { "--files x.syx", false, "", "unknown option \"--files\"; unknown option \"x.syx\"" },
        { "--bogus --outputid abc x", false, "",
          "unknown option \"--bogus\"; --outputid needs a whole number from 1, not \"abc\"; unknown option \"x\"" },
        { "--version=2", false, "", "--version takes no value (\"--version=2\")" },
        { "--autoupdate --dry-run", true, "unknown option \"--dry-run\"", "" },
        { "--dry-run --autoupdate", true, "unknown option \"--dry-run\"", "" },
        { "--autoupdate x.syx", true, "unknown option \"x.syx\"", "" },
        // A value would be read one way or another; only 1 is taken, which
        // callers already pass.
        { "--autoupdate=0", true, "--autoupdate takes no value but 1 (\"--autoupdate=0\")", "" },
        { "--autoupdate=yes", true, "--autoupdate takes no value but 1 (\"--autoupdate=yes\")", "" },
        { "--autoupdate=", true, "--autoupdate takes no value but 1 (\"--autoupdate=\")", "" },
        { "--list-outputs=1", false, "--list-outputs takes no value (\"--list-outputs=1\")", "" },
        { "--list-outputs --bogus", false, "unknown option \"--bogus\"", "" },
        { "--outputid abc --list-outputs", false, "--outputid needs a whole number from 1, not \"abc\"", "" },
        { "\"--autoupdate\"", true, "", "" },
        // A file dropped on the program: the whole line is its path.
        { "x.syx", false, "",
          "the path \"x.syx\" without --file (to send a file, start the updater with --file PATH)" },
        { " \"C:\\My Files\\fw.syx\" ", false, "",
          "the path \"C:\\My Files\\fw.syx\" without --file (to send a file, start the updater with --file PATH)" },
        { "C:\\My Files\\fw.syx", false, "",
          "the path \"C:\\My Files\\fw.syx\" without --file (to send a file, start the updater with --file PATH)" },
#if JUCE_WINDOWS
        { "/? --autoupdate", true, "", "" },
#else
        { "/?", false, "", "the path \"/?\" without --file (to send a file, start the updater with --file PATH)" },
#endif
    };

    // No line in this table names --file, so hasFile must stay false for every row.
    for (const auto& row : rows)
    {
        const CommandLineOptions options (row.line);
        EXPECT_EQ (options.autoUpdate, row.autoUpdate) << row.line;
        EXPECT_EQ (options.problem, row.problem) << row.line;
        EXPECT_EQ (options.ignored, ignoredSentence (row.ignored)) << row.line;
        EXPECT_FALSE (options.hasFile) << row.line;
    }

    EXPECT_TRUE (CommandLineOptions ("--LIST-OUTPUTS").listOutputs);
    EXPECT_TRUE (CommandLineOptions ("--Version").showVersion);

    // Help is found anywhere on the line: after unknown options, next to --autoupdate, or after a
    // --file path.
    for (const auto* line : { "--help", "-H", "--bogus --help --autoupdate", "--file x.syx --help" })
    {
        const CommandLineOptions options (line);
        EXPECT_TRUE (options.showHelp) << line;
    }
}

TEST (CommandLine, TheOutputIsAWholeNumberFromOneGivenOnceAndTheInputIsIgnored)
{
    // One case: the line, the output number it must yield, and the expected problem.
    struct Row
    {
        const char* line;
        int outputId;
        const char* problem;
    };

    // outputId defaults to 1 and stays 1 whenever the value is refused. Worked: "002" reads as 2
    // and 2147483647 is taken, but 2147483648 does not fit an int and is refused. A sign, trailing
    // letters, an empty value or an option word in the value's place are refused too. The same
    // number given twice is accepted; two different numbers keep the first (2) and report both.
    // --inputid is accepted with any value or none and changes nothing.
    const Row rows[] = {
        { "--autoupdate", 1, "" },
        { "--autoupdate --outputid 3", 3, "" },
        { "--autoupdate --OUTPUTID=3", 3, "" },
        { "--autoupdate --outputid \"3\"", 3, "" },
        { "--outputid 002 --autoupdate", 2, "" },
        { "--autoupdate --outputid 2 --outputid=2", 2, "" },
        { "--autoupdate --outputid 2147483647", 2147483647, "" },
        { "--outputid 3", 3, "--outputid is for an automatic update, and the line has no --autoupdate" },
        { "--autoupdate --outputid 0", 1, "--outputid needs a whole number from 1, not \"0\"" },
        { "--autoupdate --outputid -2", 1, "--outputid needs a whole number from 1, not \"-2\"" },
        { "--autoupdate --outputid +4", 1, "--outputid needs a whole number from 1, not \"+4\"" },
        { "--autoupdate --outputid 2x", 1, "--outputid needs a whole number from 1, not \"2x\"" },
        { "--autoupdate --outputid abc", 1, "--outputid needs a whole number from 1, not \"abc\"" },
        { "--autoupdate --outputid=", 1, "--outputid needs a whole number from 1, not \"\"" },
        { "--autoupdate --outputid \"\"", 1, "--outputid needs a whole number from 1, not \"\"" },
        { "--autoupdate --outputid 2147483648", 1, "--outputid needs a whole number from 1, not \"2147483648\"" },
        { "--autoupdate --outputid", 1, "--outputid needs a number after it (1 is the first output)" },
        { "--outputid --autoupdate", 1, "--outputid needs a number after it (1 is the first output)" },
        { "--autoupdate --outputid --file x.syx", 1, "--outputid needs a number after it (1 is the first output)" },
        { "--autoupdate --outputid 2 --outputid 5", 2, "--outputid is given twice, with 2 and 5" },
        { "--autoupdate --inputid 0 --inputid=abc", 1, "" },
        { "--autoupdate --inputid -1 --outputid 2", 2, "" },
        { "--autoupdate --inputid", 1, "" },
        { "--inputid --autoupdate", 1, "" },
    };

    for (const auto& row : rows)
    {
        const CommandLineOptions options (row.line);
        EXPECT_EQ (options.outputId, row.outputId) << row.line;
        EXPECT_EQ (options.problem, row.problem) << row.line;
    }

    // outputIdGiven tells an explicit --outputid apart from the default of 1; --inputid does not
    // set it.
    EXPECT_FALSE (CommandLineOptions ("--autoupdate --inputid 4").outputIdGiven) << "the input number selects nothing";
}

TEST (CommandLine, ThePathRunsFromFileToTheFirstOptionWordAndOptionsAfterItAreNotFollowed)
{
    // One case: the line, the path expected in filePath, the autoUpdate flag, and the expected
    // problem and ignored clauses.
    struct Row
    {
        const char* line;
        const char* path;
        bool autoUpdate;
        const char* problem;
        const char* ignored;
    };

    // The path runs from --file to the first whole option word, so "--autoupdate.syx" and the
    // unknown "--bogus" stay in it. It is trimmed and loses surrounding quotes, and a bare --file
    // gives an empty path with no fault. On a script's line, options after the path are refused
    // but still take effect (autoUpdate is true in those rows). On a person's line they are
    // ignored, and the first --file wins.
    const Row rows[] = {
        { "--file   /tmp/a b.syx  ", "/tmp/a b.syx", false, "", "" },
        { "--autoupdate --File \"C:\\My Files\\fw.syx\"", "C:\\My Files\\fw.syx", true, "", "" },
        { "--file=/tmp/x.syx", "/tmp/x.syx", false, "", "" },
        { "--file=\"/tmp/a b.syx\"", "/tmp/a b.syx", false, "", "" },
        { "\"--file=/tmp/a b.syx\"", "/tmp/a b.syx", false, "", "" },
        { "--file", "", false, "", "" },
        { "--file fw --autoupdate.syx", "fw --autoupdate.syx", false, "", "" },
        { "--file x --bogus", "x --bogus", false, "", "" },
        { "--autoupdate --file \"notes --list-outputs.syx\"", "notes --list-outputs.syx", true, "", "" },
        // The slip of a script: refused, and the path is what it would have been.
        { "--outputid 1 --file fw.syx --autoupdate", "fw.syx", true,
          "\"--autoupdate\" follows the path \"fw.syx\" given with --file (options must come before --file)", "" },
        { "--autoupdate --file a b.syx --OutputId=3 --bogus", "a b.syx", true,
          "\"--OutputId=3 --bogus\" follows the path \"a b.syx\" given with --file (options must come before --file)",
          "" },
        { "--file=fw.syx --autoupdate=1", "fw.syx", true,
          "\"--autoupdate=1\" follows the path \"fw.syx\" given with --file (options must come before --file)", "" },
        { "--file --autoupdate", "", true,
          "\"--autoupdate\" follows --file, which names no path (options must come before --file)", "" },
        { "--file x.syx --list-outputs", "x.syx", false,
          "\"--list-outputs\" follows the path \"x.syx\" given with --file (options must come before --file)", "" },
        // A person's start takes the path and leaves the rest out.
        { "--file x --inputid 2.syx", "x", false, "",
          "\"--inputid 2.syx\" follows the path \"x\" given with --file (options must come before --file)" },
        { "--bogus --file a.syx -h=1 --file b.syx --outputid 0", "a.syx", false, "",
          "unknown option \"--bogus\"; \"-h=1 --file b.syx --outputid 0\" follows the path \"a.syx\" given with "
          "--file (options must come before --file)" },
    };

    for (const auto& row : rows)
    {
        const CommandLineOptions options (row.line);
        // Every row names --file, so hasFile holds even when the path is empty.
        EXPECT_TRUE (options.hasFile) << row.line;
        EXPECT_EQ (options.filePath, row.path) << row.line;
        EXPECT_EQ (options.autoUpdate, row.autoUpdate) << row.line;
        EXPECT_EQ (options.problem, row.problem) << row.line;
        EXPECT_EQ (options.ignored, ignoredSentence (row.ignored)) << row.line;
    }
}

// The arguments as the system passes them, one by one: a path is taken byte
// for byte, and what a message names cannot break or reorder its line.
TEST (CommandLine, ArgumentsAreReadAsGiven)
{
    // One case: the arguments as separate UTF-8 strings, the path, the expected texts, and the
    // output name, which defaults to empty.
    struct Row
    {
        std::vector<const char*> arguments; // UTF-8
        const char* path; // null: no --file
        const char* problem;
        const char* ignored;
        const char* outputName = "";
    };

    const Row rows[] = {
        { { "--autoupdate", "--file", "fw.syx\n" }, "fw.syx\n", "", "" },
        { { "--file", " fw.syx\t" }, " fw.syx\t", "", "" },
        { { "--file=", "fw.syx" }, "fw.syx", "", "" },
        { { "--file", "\"quoted\"" }, "\"quoted\"", "", "" },
        { { "--autoupdate", "--bo\ngus" }, nullptr, "unknown option \"--bo\\ngus\"", "" },
        { { "--autoupdate", "--file", "a\342\200\256b.syx", "--outputid", "2" },
          "a\342\200\256b.syx",
          "\"--outputid 2\" follows the path \"a\\u202eb.syx\" given with --file (options must come before --file)",
          "" },
        // A script's option misspelt (a dash of any kind, case, dashes and
        // blanks dropped, one typo) is never taken for a person's line.
        { { "--autoupdat" }, nullptr, "\"--autoupdat\" is not an option (--autoupdate misspelt?)", "" },
        { { "-autoupdate" }, nullptr, "\"-autoupdate\" is not an option (--autoupdate misspelt?)", "" },
        { { "--auto-update" }, nullptr, "\"--auto-update\" is not an option (--autoupdate misspelt?)", "" },
        { { "--autoupdate1" }, nullptr, "\"--autoupdate1\" is not an option (--autoupdate misspelt?)", "" },
        { { "\342\200\224autoupdate" },
          nullptr,
          "\"\342\200\224autoupdate\" is not an option (--autoupdate misspelt?)",
          "" },
        { { "--autoupdate\302\240" },
          nullptr,
          "\"--autoupdate\302\240\" is not an option (--autoupdate misspelt?)",
          "" },
        { { "\302\240\342\200\223AUTO UPDTAE" },
          nullptr,
          "\"\302\240\342\200\223AUTO UPDTAE\" is not an option (--autoupdate misspelt?)",
          "" },
        { { "\342\210\222\342\210\222list-output" },
          nullptr,
          "\"\342\210\222\342\210\222list-output\" is not an option (--list-outputs misspelt?)",
          "" },
        { { "--file", "fw.syx", "-autoupdate" },
          "fw.syx",
          "\"-autoupdate\" follows the path \"fw.syx\" given with --file (options must come before --file)",
          "" },
        // Two typos, or no dash, are no near miss: a person's line ignores them.
        { { "--autoupdtae1" }, nullptr, "", "unknown option \"--autoupdtae1\"" },
        { { "--autoupdate", "autoupdate" }, nullptr, "unknown option \"autoupdate\"", "" },
        // What only says how an automatic update runs is a script's word.
        { { "--autoupdate", "--unattended", "--PROGRESS" }, nullptr, "", "" },
        { { "--progress" }, nullptr, "--progress is for an automatic update, and the line has no --autoupdate", "" },
        { { "--unattended" },
          nullptr,
          "--unattended is for an automatic update, and the line has no --autoupdate",
          "" },
        { { "--autoupdate", "--Unattended=1" }, nullptr, "--unattended takes no value (\"--Unattended=1\")", "" },
        // The output by its name: any text but an empty one or an option.
        { { "--autoupdate", "--OutputName", "-Nimbo MIDI 1 " }, nullptr, "", "", "-Nimbo MIDI 1 " },
        { { "--autoupdate", "--outputname=A", "--outputname", "A" }, nullptr, "", "", "A" },
        { { "--autoupdate", "--outputname", "--unattended" },
          nullptr,
          "--outputname needs the output's name after it",
          "" },
        { { "--autoupdate", "--outputname=" }, nullptr, "--outputname needs a name, not an empty one", "" },
        { { "--autoupdate", "--outputname", "A", "--outputname=B" },
          nullptr,
          "--outputname is given twice, with \"A\" and \"B\"",
          "",
          "A" },
        { { "--autoupdate", "--outputname", "A", "--outputid", "2" },
          nullptr,
          "--outputid and --outputname both choose the output; give one of them",
          "",
          "A" },
        { { "--outputname", "A" },
          nullptr,
          "--outputname is for an automatic update, and the line has no --autoupdate",
          "",
          "A" },
    };

    // The arguments are rebuilt from UTF-8 bytes and passed as an array, not as one joined line.
    for (const auto& row : rows)
    {
        juce::StringArray arguments;

        for (const auto* argument : row.arguments)
            arguments.add (juce::String::fromUTF8 (argument));

        const CommandLineOptions options (arguments);
        // The joined line only labels a failed check.
        const auto line = arguments.joinIntoString (" ");
        EXPECT_EQ (options.hasFile, row.path != nullptr) << line;
        // A null path in the row stands for no --file, so filePath must then be empty.
        EXPECT_EQ (options.filePath, juce::String::fromUTF8 (row.path == nullptr ? "" : row.path)) << line;
        EXPECT_EQ (options.problem, juce::String::fromUTF8 (row.problem)) << line;
        EXPECT_EQ (options.ignored, ignoredSentence (row.ignored)) << line;
        EXPECT_EQ (options.outputName, juce::String::fromUTF8 (row.outputName)) << line;
    }
}

// Found by fuzz/command_line: JUCE takes any bytes for UTF-8, and a Latin-1
// 'à' (0xE0) or an overlong C0 80 made it size a string too small and write
// past it (stray bytes made its searches read past the end).
TEST (CommandLine, ArgumentsThatAreNotUtf8AreReadAsLatin1)
{
    // The bytes are not valid UTF-8, so each is read as one Latin-1 character, as the expected
    // UTF-8 text shows.
    const char* latin1 = "/tmp/mise \xe0 jour \xe9t\xe9.syx";
    const auto path = CommandLineOptions::argumentFromBytes (latin1);
    EXPECT_EQ (path, juce::String::fromUTF8 ("/tmp/mise \xc3\xa0 jour \xc3\xa9t\xc3\xa9.syx"));
    EXPECT_EQ (CommandLineOptions::argumentFromBytes ("caf\xc3\xa9"), juce::String::fromUTF8 ("caf\xc3\xa9"))
        << "UTF-8 stays as it is";
    // Worked: C0 80 is not accepted as UTF-8, so the two bytes become the characters U+00C0 and
    // U+0080.
    EXPECT_EQ (CommandLineOptions::argumentFromBytes ("\xc0\x80"), juce::String::fromUTF8 ("\xc3\x80\xc2\x80"))
        << "an overlong form is not UTF-8";

    // A leading word of 0xFF bytes is read without harm, and the options and the Latin-1 path
    // after it are still parsed.
    const CommandLineOptions options (CommandLineOptions::argumentFromBytes ("-\xff\xff\xff\xff\xff\xff-autoupdate")
                                      + " --autoupdate --outputid 2 --file " + path);
    EXPECT_TRUE (options.autoUpdate);
    EXPECT_EQ (options.outputId, 2);
    EXPECT_EQ (options.filePath, path);
}

// A script reads its status from --help as from the README: every status the
// program can end with, once, in order, and nothing else.
TEST (CommandLine, HelpListsTheStatusTableWhole)
{
    juce::StringArray lines;
    // Only the text between the "Exit status:" heading and the sentence starting "The README" is
    // kept.
    lines.addLines (CommandLineOptions::usage()
                        .fromFirstOccurrenceOf ("Exit status:\n", false, false)
                        .upToFirstOccurrenceOf ("The README", false, false));
    lines.removeEmptyStrings();
    // One line per entry of exitStatusMeanings, no more and no fewer.
    ASSERT_EQ (lines.size(), (int) std::size (exitStatusMeanings));
    int previous = -1;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& meaning = exitStatusMeanings[i];
        // Each line, once trimmed, holds the status number up to the first blank and the words
        // after the first double blank.
        EXPECT_EQ (lines[i].trimStart().upToFirstOccurrenceOf (" ", false, false).getIntValue(), (int) meaning.status);
        EXPECT_EQ (lines[i].trimStart().fromFirstOccurrenceOf ("  ", false, false), meaning.words);
        // Strictly increasing numbers rule out repeats and keep the table in order.
        EXPECT_GT ((int) meaning.status, previous) << meaning.words;
        previous = (int) meaning.status;
    }

    EXPECT_EQ (previous, (int) ExitStatus::tooFewDescriptors) << "the newest status ends the list";
}
