/*
 * Turns a port name's raw UTF-8 bytes or UTF-16 units into display text, with malformed parts
 * shown as U+FFFD, and into an identifier field. Both identifierField overloads share one escaping
 * routine, which percent-encodes every unit outside printable ASCII, and also '%' and ':'.
 */
#include "midi/PortNameText.h"

#include <utf8.h>

#include <iterator>
#include <type_traits>
#include <vector>

namespace PortNameText
{
namespace
{
constexpr juce::juce_wchar replacementCharacter = 0xfffd;

bool isHighSurrogate (juce::uint32 unit) { return unit >= 0xd800 && unit < 0xdc00; }
bool isLowSurrogate (juce::uint32 unit) { return unit >= 0xdc00 && unit < 0xe000; }

template <typename Unit>
juce::String escapedUnits (const std::basic_string<Unit>& units, const char* escape, int hexDigits)
{
    juce::String field;

    for (const auto unit : units)
    {
        // The cast goes through the unsigned type first, so a char byte such as 0x85, which is
        // negative where char is signed, gives 0x85 and two hex digits rather than a sign-extended
        // value.
        const auto value = (juce::uint32) (std::make_unsigned_t<Unit>) unit;

        // Escaping '%' keeps escapes from being mistaken for text: a name "%41" becomes "%2541",
        // so it never matches the field of a name "A".
        if (value >= 0x20 && value < 0x7f && value != '%' && value != ':')
            field << (char) value;
        else
            field << escape << juce::String::toHexString ((int) value).toUpperCase().paddedLeft ('0', hexDigits);
    }

    return field;
}
} // namespace

juce::String fromUtf8 (const std::string& bytes)
{
    std::string wellFormed;
    // Each invalid sequence is written as U+FFFD, so juce::String::fromUTF8 below is handed
    // well-formed bytes only.
    utf8::replace_invalid (bytes.begin(), bytes.end(), std::back_inserter (wellFormed));
    return juce::String::fromUTF8 (wellFormed.data(), (int) wellFormed.size());
}

juce::String fromUtf16 (const std::u16string& units)
{
    std::vector<juce::juce_wchar> characters;

    for (size_t i = 0; i < units.size(); ++i)
    {
        const juce::uint32 unit = units[i];

        if (isHighSurrogate (unit) && i + 1 < units.size() && isLowSurrogate (units[i + 1]))
        {
            // A pair 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            characters.push_back ((juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (units[i + 1] - 0xdc00u)));
            ++i;
        }
        else
        {
            // A surrogate of either kind without its partner, including a high one at the very
            // end.
            characters.push_back (isHighSurrogate (unit) || isLowSurrogate (unit) ? replacementCharacter
                                                                                  : (juce::juce_wchar) unit);
        }
    }

    // CharPointer_UTF32 reads up to a zero, so the terminator must be present.
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

juce::String identifierField (const std::string& bytes) { return escapedUnits (bytes, "%", 2); }

juce::String identifierField (const std::u16string& units) { return escapedUnits (units, "%u", 4); }
} // namespace PortNameText
