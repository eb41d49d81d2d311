/*
 * Checks OutcomeLine, which turns an UpdateAttempt into one line of space-separated key=value
 * fields in a fixed order behind the program's prefix. Texts are quoted and escaped, absent values
 * print as a dash, and the status number follows the ending. The escaping tests list which
 * characters are written as escapes so that no text can split the line or hide part of it.
 */
#include "run/OutcomeLine.h"

#include <gtest/gtest.h>

TEST (OutcomeLine, ACompletedUploadNamesImageChecksumOutputAndCounts)
{
    UpdateAttempt a;
    a.ending = UpdateAttempt::Ending::completed;
    a.imageName = "Tremoran Roduza Delay";
    a.imageVersion = "1.0.01";
    a.imageRevision = 473;
    a.imageSize = 295325;
    a.imageSha256 = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    a.outputNumber = 2;
    a.outputName = "Pedal MIDI 1";
    a.messagesSent = 495;
    a.bytesSent = 295325;
    a.midiPath = "alsa-rawmidi";

    // completed maps to status=0 and the outcome word "completed"; an empty filePath prints as
    // file=- and an empty reason as reason=-.
    EXPECT_EQ (OutcomeLine::format (a),
               "NimboSwUpdater: outcome=completed status=0 image=\"Tremoran Roduza Delay\" version=\"1.0.01\" "
               "revision=473 size=295325 "
               "sha256=00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff file=- output=2 "
               "output_name=\"Pedal MIDI 1\" messages=495 bytes=295325 midi=alsa-rawmidi reason=-");
}

TEST (OutcomeLine, WhatDoesNotExistIsADashAndAnEmptyTextIsQuoted)
{
    // A file that could not be read, for an output number that is not listed.
    UpdateAttempt a;
    a.ending = UpdateAttempt::Ending::unusableFile;
    a.filePath = "x.syx --autoupdate";
    a.outputNumber = 99;

    // unusable-file maps to status 3 and brings reason=file-unreadable. output=99 is printed
    // although no such output exists, and the path is quoted with the option word inside it.
    EXPECT_EQ (OutcomeLine::format (a), "NimboSwUpdater: outcome=unusable-file status=3 image=- version=- revision=- "
                                        "size=- sha256=- file=\"x.syx --autoupdate\" output=99 output_name=- "
                                        "messages=0 bytes=0 midi=- reason=file-unreadable");

    // A file image has a name and an empty version; a closed run's counts stay.
    a.ending = UpdateAttempt::Ending::closed;
    a.imageName = "other";
    a.imageSize = 12;
    // Output number 0 prints as output=-, while the counts of a closed run are printed as they
    // stand.
    a.outputNumber = 0;
    a.messagesSent = 1;
    a.bytesSent = 4;
    const auto line = OutcomeLine::format (a);
    EXPECT_TRUE (line.contains (" outcome=closed status=9 image=\"other\" version=\"\" revision=0 size=12 ")) << line;
    EXPECT_TRUE (line.contains (" output=- output_name=- messages=1 bytes=4")) << line;
}

TEST (OutcomeLine, TextsCannotBreakTheLineOrItsFields)
{
    // quoted escapes the quote and the backslash, as in "b" becoming \"b\".
    EXPECT_EQ (OutcomeLine::quoted ("a \"b\" c\\d"), "\"a \\\"b\\\" c\\\\d\"");
    EXPECT_EQ (OutcomeLine::quoted ("tab\there\nnew\rline"), "\"tab\\there\\nnew\\rline\"");
    // Other control characters, including DEL (0x7f), become \x followed by two hex digits.
    EXPECT_EQ (OutcomeLine::quoted (juce::String::charToString (1) + juce::String::charToString (0x7f)),
               "\"\\x01\\x7f\"");
    const auto accented = juce::String::fromUTF8 ("P\xc3\xa9"
                                                  "dale \xe2\x82\xac");
    EXPECT_EQ (OutcomeLine::quoted (accented), "\"" + accented + "\"") << "only control characters are escaped";

    // What a reader that splits lines the Unicode way breaks at, and what
    // reorders or hides text on a terminal; and what does neither.
    const std::pair<juce::juce_wchar, const char*> characters[] = {
        { 0x80, "\\u0080" },        { 0x85, "\\u0085" },        { 0x9f, "\\u009f" },        { 0x2028, "\\u2028" },
        { 0x2029, "\\u2029" },      { 0x200e, "\\u200e" },      { 0x200f, "\\u200f" },      { 0x202a, "\\u202a" },
        { 0x202e, "\\u202e" },      { 0x2066, "\\u2066" },      { 0x2069, "\\u2069" },      { 0xfeff, "\\ufeff" },
        { 0xa0, "\xc2\xa0" },       { 0x2027, "\xe2\x80\xa7" }, { 0x202f, "\xe2\x80\xaf" }, { 0x2065, "\xe2\x81\xa5" },
        { 0x206a, "\xe2\x81\xaa" }, { 0xfffd, "\xef\xbf\xbd" },
    };

    for (const auto& [c, escaped] : characters)
        EXPECT_EQ (OutcomeLine::escaped (juce::String::charToString (c)), juce::String::fromUTF8 (escaped)) << (int) c;

    UpdateAttempt a;
    a.outputName = "two\nlines";
    // A newline in the output name is escaped, so the formatted line stays one line.
    EXPECT_FALSE (OutcomeLine::format (a).containsChar ('\n'));
}
