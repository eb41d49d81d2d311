#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** A port's name as the MIDI service holds it, made into text for the user
    and into a part of the port's identifier.

    Names are whatever bytes the program that made the port gave: ALSA's are
    meant to be UTF-8 and WinMM's UTF-16, but nothing checks either. What is
    not well-formed must neither vanish nor make the name look like another,
    and it must never reach JUCE's strings, which take malformed UTF-8 on
    trust (see CommandLineOptions::argumentFromBytes). The identifier keeps
    the name's own bytes, so two names that read alike are still two ports.
*/
namespace PortNameText
{
/** The name read as UTF-8, each malformed sequence shown as one U+FFFD: a
    stray byte such as 0x85 (NEL when read as Latin-1) is marked where it
    stands, and the rest of the name still reads as it was meant to. */
juce::String fromUtf8 (const std::string& bytes);

/** The name read as UTF-16, each unpaired surrogate shown as U+FFFD. */
juce::String fromUtf16 (const std::u16string& units);

/** The name as a field of an identifier: printable ASCII as it is, every
    other byte, '%' and ':' as %HH, so that the field never holds the ':'
    that separates fields and two different names never give one field. */
juce::String identifierField (const std::string& bytes);

/** The same for UTF-16 code units, each escaped one as %uHHHH. */
juce::String identifierField (const std::u16string& units);
} // namespace PortNameText
