/*
 * Checks PortNameText, which turns port names read as UTF-8 bytes or UTF-16 units into
 * juce::String, putting one U+FFFD mark in place of each malformed sequence. It also checks
 * identifierField, which must give every name a field without a colon and must never give two
 * different names the same field.
 */
#include "midi/PortNameText.h"

#include <gtest/gtest.h>

namespace
{
const auto accented = juce::String::fromUTF8 (u8"P\u00e9dale \u00c5kerman");
// The replacement character that stands for each malformed sequence.
const auto mark = juce::String::charToString (0xfffd);
} // namespace

TEST (PortNameText, ReadsUtf8AndMarksEachMalformedSequenceOnce)
{
    // 0x85 is NEL to a Latin-1 reader (JUCE's); C0 80 is an overlong NUL,
    // which JUCE's strings do not survive.
    const std::pair<std::string, juce::String> names[] = {
        { u8"P\u00e9dale \u00c5kerman", accented },
        { "", "" },
        { "Nimbo\x85Pedal", "Nimbo" + mark + "Pedal" },
        { "Caf\xe9", "Caf" + mark },
        { "a\xc0\x80z", "a" + mark + "z" },
        { "Pedal \xe2\x82", "Pedal " + mark },
    };

    // An empty name stays empty, and a three-byte sequence cut short at the end counts as one
    // malformed sequence, so it gets one mark.
    for (const auto& [bytes, text] : names)
        EXPECT_EQ (PortNameText::fromUtf8 (bytes), text) << text;
}

TEST (PortNameText, ReadsUtf16AndMarksUnpairedSurrogates)
{
    // A surrogate pair joins into one character, while an unpaired high surrogate, and a low one
    // followed by a high one, each get one mark.
    const std::pair<std::u16string, juce::String> names[] = {
        { u"P\u00e9dale \u00c5kerman", accented },
        { u"\xd83c\xdfb8", juce::String::charToString (0x1f3b8) },
        { std::u16string (u"A\xd800") + u"B", "A" + mark + "B" },
        { std::u16string (u"\xdc00") + u"\xd800", mark + mark },
    };

    for (const auto& [units, text] : names)
        EXPECT_EQ (PortNameText::fromUtf16 (units), text) << text;
}

TEST (PortNameText, IdentifierFieldsHoldNoColonAndNeverOneForTwoNames)
{
    // Names that read alike, or whose escapes could be taken for each other.
    juce::StringArray fields;

    // "a:b" and "a%3Ab" check that the escape for a colon cannot match text already in a name; the
    // bytes that would read alike once marked must still give distinct fields.
    for (const std::string name : { "a:b", "a%3Ab", "P\xc3\xa9", "P\xe9", "P\x85", "P\x86" })
        fields.add (PortNameText::identifierField (name));

    for (const std::u16string name : { u"a:b", u"a%u003Ab", u"P\xd800", u"P\xd801" })
        fields.add ("u16 " + PortNameText::identifierField (name));

    auto distinct = fields;
    // removeDuplicates keeps the order, so the list stays equal to the original only if no two
    // fields matched.
    distinct.removeDuplicates (false);
    EXPECT_EQ (distinct, fields);
    EXPECT_FALSE (fields.joinIntoString ("").containsChar (':')) << fields.joinIntoString (" | ");
}
