/*
 * Checks how CommandLineOptions turns one command-line string into flags, numbers, a file path and
 * a problem text, and how argumentFromBytes turns raw argument bytes into a string. Each table
 * test builds an options object from a line and compares only the fields it is about, so a row
 * fixes both the parsed value and the exact problem message. The rows also show that an option
 * recognised before a problem word still takes effect, and that a help request is set whatever
 * else the line holds.
 */
#include "ui/CommandLineOptions.h"

#include <gtest/gtest.h>

TEST (CommandLine, OptionsAreWholeWordsIgnoringCaseAndAnythingElseIsAProblem)
{
    struct Row
    {
        const char* line;
        bool autoUpdate;
        const char* problem; // empty: the line can be followed
    };

    // Matching ignores case but takes whole words only: "--autoupdater", "--autoupdat" and
    // "x--autoupdate" are each unknown, a repeated option is accepted, and one pair of surrounding
    // quotes is stripped. The first bad word is the one named in problem, while an option before
    // it keeps its effect (the "--dry-run" row still sets autoUpdate). On Windows a leading "/?"
    // is skipped, elsewhere it is an unknown option.
    const Row rows[] = {
        { "", false, "" },
        { "--AutoUpdate", true, "" },
        { "  --autoupdate   --autoupdate ", true, "" },
        { "--autoupdater", false, "unknown option \"--autoupdater\"" },
        { "--autoupdat --outputid 2", false, "unknown option \"--autoupdat\"" },
        { "x--autoupdate", false, "unknown option \"x--autoupdate\"" },
        { "--autoupdate --dry-run", true, "unknown option \"--dry-run\"" },
        { "--files x.syx", false, "unknown option \"--files\"" },
        { "x.syx", false, "unknown option \"x.syx\"" },
        // A value would be read one way or another; none is taken.
        { "--autoupdate=0", true, "--autoupdate takes no value (\"--autoupdate=0\")" },
        { "--list-outputs=1", false, "--list-outputs takes no value (\"--list-outputs=1\")" },
        { "\"--autoupdate\"", true, "" },
#if JUCE_WINDOWS
        { "/? --autoupdate", true, "" },
#else
        { "/?", false, "unknown option \"/?\"" },
#endif
    };

    // Streaming row.line into each expectation names the failing row in the test output.
    for (const auto& row : rows)
    {
        const CommandLineOptions options (row.line);
        EXPECT_EQ (options.autoUpdate, row.autoUpdate) << row.line;
        EXPECT_EQ (options.problem, row.problem) << row.line;
    }

    // The other option names also match whatever their case.
    EXPECT_TRUE (CommandLineOptions ("--LIST-OUTPUTS").listOutputs);
    EXPECT_TRUE (CommandLineOptions ("--Version").showVersion);

    // showHelp is set after an unknown word, next to other options, and for the short form
    // whatever its case.
    for (const auto* line : { "--help", "-H", "--bogus --help --autoupdate" })
    {
        const CommandLineOptions options (line);
        EXPECT_TRUE (options.showHelp) << line;
    }
}

TEST (CommandLine, TheOutputIsAWholeNumberFromOneGivenOnceOrNothingIsStarted)
{
    struct Row
    {
        const char* line;
        int outputId;
        const char* problem;
    };

    // outputId starts at 1 and stays 1 whenever its value is refused. A value may follow a space
    // or "=" and may be quoted, and leading zeros read as decimal ("002" gives 2). A sign,
    // trailing letters, an empty value or anything above 2147483647 is refused, with the raw text
    // quoted. An option word where the number should be counts as no number. A repeat with the
    // same number is accepted; with a different one the first (2) is kept and both are reported.
    // --inputid shares the same number check.
    const Row rows[] = {
        { "--autoupdate", 1, "" },
        { "--autoupdate --outputid 3", 3, "" },
        { "--autoupdate --OUTPUTID=3", 3, "" },
        { "--autoupdate --outputid \"3\"", 3, "" },
        { "--outputid 002 --autoupdate", 2, "" },
        { "--autoupdate --outputid 2 --outputid=2", 2, "" },
        { "--autoupdate --outputid 2147483647", 2147483647, "" },
        { "--outputid 3", 3, "" },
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
        { "--autoupdate --inputid 0", 1, "--inputid needs a whole number from 1, not \"0\"" },
    };

    for (const auto& row : rows)
    {
        const CommandLineOptions options (row.line);
        EXPECT_EQ (options.outputId, row.outputId) << row.line;
        EXPECT_EQ (options.problem, row.problem) << row.line;
    }

    // inputId is parsed on its own: it changes neither outputId nor outputIdGiven.
    const CommandLineOptions withInput ("--autoupdate --inputid 4");
    EXPECT_EQ (withInput.inputId, 4);
    EXPECT_EQ (withInput.outputId, 1) << "the input number selects nothing";
    EXPECT_FALSE (withInput.outputIdGiven);
}

TEST (CommandLine, EverythingAfterFileIsThePathAndNothingInItIsAnOption)
{
    struct Row
    {
        const char* line;
        const char* path;
    };

    // Everything after --file, trimmed at both ends, is the path as written, option-like words
    // included. Only the outer quote pair comes off (the doubled quotes row keeps the inner pair),
    // and a lone opening quote stays in the path. "--file" with nothing after it still sets
    // hasFile, with an empty path.
    const Row rows[] = {
        { "--file   /tmp/a b.syx  ", "/tmp/a b.syx" },
        { "--autoupdate --File \"C:\\My Files\\fw.syx\"", "C:\\My Files\\fw.syx" },
        { "--file=/tmp/x.syx", "/tmp/x.syx" },
        { "--file=\"/tmp/a b.syx\"", "/tmp/a b.syx" },
        { "\"--file=/tmp/a b.syx\"", "/tmp/a b.syx" },
        { "--file \"\"quoted\"\"", "\"quoted\"" },
        { "--file \"half.syx", "\"half.syx" },
        { "--file", "" },
        { "--file x.syx --autoupdate", "x.syx --autoupdate" },
        { "--file fw --autoupdate.syx", "fw --autoupdate.syx" },
        { "--file \"notes --list-outputs.syx\"", "notes --list-outputs.syx" },
        { "--file x --outputid 2.syx", "x --outputid 2.syx" },
        { "--file x --bogus", "x --bogus" },
    };

    for (const auto& row : rows)
    {
        const CommandLineOptions options (row.line);
        EXPECT_TRUE (options.hasFile) << row.line;
        EXPECT_EQ (options.filePath, row.path) << row.line;
        EXPECT_EQ (options.problem, "") << row.line;
        // autoUpdate is expected only when "--autoupdate" comes before "--file"; after it, the
        // same word is part of the path.
        EXPECT_EQ (options.autoUpdate, juce::String (row.line).startsWith ("--autoupdate")) << row.line;
        EXPECT_FALSE (options.listOutputs || options.outputIdGiven || options.showHelp) << row.line;
    }
}

// Found by fuzz/command_line: JUCE takes any bytes for UTF-8, and a Latin-1
// 'à' (0xE0) or an overlong C0 80 made it size a string too small and write
// past it (stray bytes made its searches read past the end).
TEST (CommandLine, ArgumentsThatAreNotUtf8AreReadAsLatin1)
{
    // Bytes that do not form valid UTF-8 are taken one byte per character, so each high byte comes
    // back as a two-byte UTF-8 sequence.
    const char* latin1 = "/tmp/mise \xe0 jour \xe9t\xe9.syx";
    const auto path = CommandLineOptions::argumentFromBytes (latin1);
    EXPECT_EQ (path, juce::String::fromUTF8 ("/tmp/mise \xc3\xa0 jour \xc3\xa9t\xc3\xa9.syx"));
    EXPECT_EQ (CommandLineOptions::argumentFromBytes ("caf\xc3\xa9"), juce::String::fromUTF8 ("caf\xc3\xa9"))
        << "UTF-8 stays as it is";
    EXPECT_EQ (CommandLineOptions::argumentFromBytes ("\xc0\x80"), juce::String::fromUTF8 ("\xc3\x80\xc2\x80"))
        << "an overlong form is not UTF-8";

    // A word whose bytes are invalid does not stop the words after it from being read, and the
    // converted path passes through the parser unchanged.
    const CommandLineOptions options (CommandLineOptions::argumentFromBytes ("-\xff\xff\xff\xff\xff\xff-autoupdate")
                                      + " --autoupdate --outputid 2 --file " + path);
    EXPECT_TRUE (options.autoUpdate);
    EXPECT_EQ (options.outputId, 2);
    EXPECT_EQ (options.filePath, path);
}
