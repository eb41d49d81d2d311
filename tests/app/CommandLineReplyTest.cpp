/*
 * Checks CommandLineReply::answer, which reads a parsed command line and either returns a status,
 * so that the program ends with it, or returns nothing, so that the program goes on. Each test
 * turns one string into options through replyTo, catches what answer writes to stdout and stderr
 * in string streams, and compares the status and both texts. Help and version win over anything
 * else on the line. A line a script cannot follow ends with the usage-error status, while faults
 * on a person's line are only reported.
 */
#include "app/CommandLineReply.h"
#include "midi/MidiStack.h"
#include "run/ExitStatus.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// The status stays empty when answer lets the program go on; out and err hold what it wrote to
// each stream.
struct Reply
{
    std::optional<int> status;
    std::string out, err;
};

// With stdoutFails the out stream gets badbit before the call, so every write to it fails as on a
// closed pipe, while err still takes text.
Reply replyTo (const char* line, bool stdoutFails = false)
{
    std::ostringstream out, err;

    if (stdoutFails)
        out.setstate (std::ios::badbit);

    Reply reply;
    reply.status = CommandLineReply::answer (CommandLineOptions (line), out, err);
    reply.out = out.str();
    reply.err = err.str();
    return reply;
}
} // namespace

// Help is recognised by two of its lines, the --outputid usage and the row for status 12, so the
// test does not depend on the rest of the text.
TEST (CommandLineReply, HelpAndVersionAnswerWhateverElseTheLineHolds)
{
    for (const auto* line : { "--help", "-h --autoupdate", "--autoupdate --help --bogus" })
    {
        const auto reply = replyTo (line);
        EXPECT_EQ (reply.status, 0) << line;
        EXPECT_NE (reply.out.find ("--outputid N"), std::string::npos) << line;
        EXPECT_NE (reply.out.find ("  12  command line not understood\n"), std::string::npos) << line;
        EXPECT_EQ (reply.err, "") << line;
    }

    const auto version = replyTo ("--version --autoupdate --bogus");
    EXPECT_EQ (version.status, 0);
    EXPECT_EQ (version.out, "NimboSwUpdater " NIMBO_VERSION " (Pedaloft by Morvane)\n"
                            "Built-in firmware: Tremoran Roduza Delay version 1.0.01 - R473\n"
                            "MIDI: "
                                + MidiStack::describe (MidiStack::current()) + "\n");
    EXPECT_EQ (version.err, "");
}

TEST (CommandLineReply, AScriptsLineThatCannotBeFollowedStartsNothingAndAPersonsGoesOnSayingWhatItIgnored)
{
    // The slip of a script that put its options after the path.
    auto reply = replyTo ("--outputid 1 --file fw.syx --autoupdate");
    EXPECT_EQ (reply.status, (int) ExitStatus::usageError);
    EXPECT_EQ (reply.err, "NimboSwUpdater: \"--autoupdate\" follows the path \"fw.syx\" given with --file (options "
                          "must come before --file); nothing was started (NimboSwUpdater --help lists the options).\n");
#if JUCE_WINDOWS
    // Wine, where the Windows build's tests run, has only the legacy stack.
    const juce::String midiField ("winmm-legacy");
#else
    const juce::String midiField ("-");
#endif
    // Because the line holds --autoupdate, the usage error also prints an outcome line on stdout:
    // values the run never had show as "-", and the midi field names the platform's MIDI stack.
    EXPECT_EQ (reply.out, "NimboSwUpdater: outcome=usage-error status=12 image=- version=- revision=- size=- sha256=- "
                          "file=\"fw.syx\" output=1 output_name=- messages=0 bytes=0 midi="
                              + midiField + " reason=usage\n");

    reply = replyTo ("--list-outputs --bogus");
    EXPECT_EQ (reply.status, (int) ExitStatus::usageError);
    EXPECT_EQ (reply.out, "") << "no outcome line without --autoupdate";
    EXPECT_NE (reply.err.find ("unknown option \"--bogus\""), std::string::npos);

    // Without --autoupdate the two faults do not stop the program: both are joined, with a
    // semicolon, in one stderr line.
    reply = replyTo ("--bogus --outputid 0");
    EXPECT_FALSE (reply.status.has_value());
    EXPECT_EQ (reply.out, "");
    EXPECT_EQ (reply.err, "NimboSwUpdater: ignored on the command line: unknown option \"--bogus\"; --outputid needs a "
                          "whole number from 1, not \"0\".\n");

    // Lines that need no answer, the empty one included, leave both streams empty.
    for (const auto* line : { "", "--autoupdate --outputid 2", "--list-outputs", "--file x --bogus" })
    {
        reply = replyTo (line);
        EXPECT_FALSE (reply.status.has_value()) << line;
        EXPECT_EQ (reply.out + reply.err, "") << line;
    }
}

// A reader gone from stdout, or a full disk: the answer's status stays, and
// stderr says what was lost.
TEST (CommandLineReply, WhatStdoutCouldNotTakeIsSaidOnStderr)
{
    const auto reply = replyTo ("--autoupdate --bogus", true);
    EXPECT_EQ (reply.status, (int) ExitStatus::usageError);
    EXPECT_NE (reply.err.find ("\nNimboSwUpdater: the outcome line could not be written to stdout: "
                               "NimboSwUpdater: outcome=usage-error "),
               std::string::npos)
        << reply.err;
}
