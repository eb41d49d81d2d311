#include "run/OutcomeLine.h"

#include "midi/MidiStack.h"
#include "run/StreamLineWriter.h"

using Ending = UpdateAttempt::Ending;
using Reason = UpdateAttempt::Reason;

OutcomeLine::Sink OutcomeLine::standardOutput()
{
    return [] (const juce::String& line)
    {
        using Stream = StreamLineWriter::Stream;

        // A full disk, a closed pipe or a reader that never reads must not
        // lose the record silently, nor hold the run while it waits.
        if (! StreamLineWriter::write (Stream::out, line.toStdString() + "\n"))
            StreamLineWriter::write (Stream::err, "NimboSwUpdater: the outcome line could not be written to stdout: "
                                                      + line.toStdString() + "\n");
    };
}

const char* OutcomeLine::wordFor (Ending ending) noexcept
{
    switch (ending)
    {
        case Ending::completed:
            return "completed";
        case Ending::unusableFile:
            return "unusable-file";
        case Ending::refusedImage:
            return "refused-image";
        case Ending::noOutput:
            return "no-output";
        case Ending::outputBusy:
            return "output-busy";
        case Ending::outputNotOpened:
            return "output-not-opened";
        case Ending::sendFailed:
            return "send-failed";
        case Ending::usageError:
            return "usage-error";
        case Ending::displayLost:
            return "display-lost";
        case Ending::closed:
            break;
    }

    return "closed";
}

const char* OutcomeLine::wordFor (Reason reason) noexcept
{
    switch (reason)
    {
        case Reason::none:
            return "-";
        case Reason::fileMissing:
            return "file-missing";
        case Reason::fileIsFolder:
            return "file-is-folder";
        case Reason::fileNotRegular:
            return "file-not-regular";
        case Reason::fileUnreadable:
            return "file-unreadable";
        case Reason::fileTooLarge:
            return "file-too-large";
        case Reason::fileEmpty:
            return "file-empty";
        case Reason::notSysex:
            return "not-sysex";
        case Reason::notListed:
            return "not-listed";
        case Reason::outputGone:
            return "output-gone";
        case Reason::outputBusy:
            return "output-busy";
        case Reason::openFailed:
            return "open-failed";
        case Reason::serviceSilent:
            return "service-silent";
        case Reason::messageTooLarge:
            return "message-too-large";
        case Reason::receiverStalled:
            return "receiver-stalled";
        case Reason::messageRefused:
            return "message-refused";
        case Reason::serviceTimedOut:
            return "service-timeout";
        case Reason::deviceError:
            return "device-error";
        case Reason::sendStuck:
            return "send-stuck";
        case Reason::usage:
            return "usage";
        case Reason::nameAmbiguous:
            return "name-ambiguous";
        case Reason::displayLost:
            return "display-lost";
        case Reason::quit:
            break;
    }

    return "quit";
}

UpdateAttempt::Reason OutcomeLine::reasonOf (const UpdateAttempt& attempt) noexcept
{
    if (attempt.ending == Ending::completed)
        return Reason::none;

    return attempt.reason != Reason::none ? attempt.reason : UpdateAttempt::usualReasonFor (attempt.ending);
}

juce::String OutcomeLine::quoted (const juce::String& text) { return "\"" + escaped (text) + "\""; }

namespace
{
bool readsAsALineBreakOrReordersText (juce::juce_wchar c)
{
    // C1 controls (NEL, U+0085, among them) and the line and paragraph
    // separators: readers that split lines the Unicode way (Python's
    // splitlines, many editors) break there too. The bidirectional controls
    // and the byte order mark are invisible, and the controls reorder what
    // a terminal shows after them: a port named with U+202E could make its
    // line read as another output's.
    return (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029 || c == 0x200e || c == 0x200f
           || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}
} // namespace

juce::String OutcomeLine::escaped (const juce::String& text) { return escape (text, true); }

juce::String OutcomeLine::readable (const juce::String& text) { return escape (text, false); }

juce::String OutcomeLine::escape (const juce::String& text, bool quotesAndBackslashes)
{
    // One growing buffer: a juce::String grows by exactly what is appended
    // each time, and a path of 100,000 characters took seconds that way.
    juce::MemoryOutputStream result;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if ((c == '"' || c == '\\') && quotesAndBackslashes)
            result << "\\" << juce::String::charToString (c);
        else if (c == '\t')
            result << "\\t";
        else if (c == '\n')
            result << "\\n";
        else if (c == '\r')
            result << "\\r";
        else if (c < 0x20 || c == 0x7f)
            result << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else if (readsAsALineBreakOrReordersText (c))
            result << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        else
            result.appendUTF8Char (c);
    }

    return result.toUTF8();
}

juce::String OutcomeLine::midiFieldOf (const UpdateAttempt& a)
{
    if (a.midiPath.isNotEmpty())
        return a.midiPath;

    // Windows has one path per stack, known without an output; a Linux
    // attempt that reached no output took no path.
    // Unknown while the registry does not answer: the line is not held for it.
    const auto known = MidiStack::known (MidiStack::messageThreadWaitMs);
    const auto stack = known.has_value() ? MidiStack::pathName (*known) : juce::String();
    return stack.isNotEmpty() ? stack : "-";
}

juce::String OutcomeLine::format (const UpdateAttempt& a)
{
    const bool hasImage = a.imageSize >= 0;
    const auto text = [] (bool present, const juce::String& value) { return present ? quoted (value) : "-"; };

    juce::String line ("NimboSwUpdater:");
    line << " outcome=" << wordFor (a.ending) << " status=" << (int) UpdateAttempt::statusOf (a.ending)
         << " image=" << text (hasImage, a.imageName) << " version=" << text (hasImage, a.imageVersion)
         << " revision=" << (hasImage ? juce::String (a.imageRevision) : "-")
         << " size=" << (hasImage ? juce::String (a.imageSize) : "-")
         << " sha256=" << (a.imageSha256.isNotEmpty() ? a.imageSha256 : "-")
         << " file=" << text (a.filePath.isNotEmpty(), a.filePath)
         << " output=" << (a.outputNumber > 0 ? juce::String (a.outputNumber) : "-")
         << " output_name=" << text (a.outputName.isNotEmpty(), a.outputName)
         << " messages=" << juce::String ((juce::int64) a.messagesSent)
         << " bytes=" << juce::String ((juce::int64) a.bytesSent) << " midi=" << midiFieldOf (a)
         << " reason=" << wordFor (reasonOf (a));
    return line;
}
