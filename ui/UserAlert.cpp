/*
 * Gives the two ways of telling the user something: a modal box that waits to be dismissed, or one
 * line on stderr, with the program's name in front, that never waits.
 */
#include "ui/UserAlert.h"

#include "run/OutcomeLine.h"
#include "run/StreamLineWriter.h"

UserAlert::Function UserAlert::modalBox()
{
    return [] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    { juce::AlertWindow::showMessageBox (icon, title, message, {}, nullptr); };
}

UserAlert::Function UserAlert::standardError()
{
    return [] (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)
    {
        // Trimmed lines are joined by spaces and empty ones dropped, so a message of several lines
        // still fits on one log line; the title and its colon go in front only when a title is
        // given.
        auto lines = juce::StringArray::fromLines (message);
        lines.trim();
        lines.removeEmptyStrings();
        const auto text = lines.joinIntoString (" ");
        const auto line = OutcomeLine::readable (title.isEmpty() ? text : title + ": " + text);
        StreamLineWriter::write (StreamLineWriter::Stream::err, "NimboSwUpdater: " + line.toStdString() + "\n");
    };
}
