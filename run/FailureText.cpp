/*
 * Builds each failure text the updater shows: a caption and advice for under the progress bar, and
 * a title and message for a box. Each builder fills only the parts its case uses. The optional
 * MIDI stack goes to stackAdvice, which returns a way out only on Windows MIDI Services; that text
 * is either appended to a box message or replaces the usual advice under the bar. Names that come
 * from --outputname or from the output list are passed through OutcomeLine::quoted before they go
 * into a message.
 */
#include "run/FailureText.h"

#include "run/OutcomeLine.h"

namespace
{
// The same restart step is spliced into the box messages and into the advice after a failed
// upload, so that every text words it the same way.
const char* const restartPedalAdvice =
    "start the pedal in update mode again (hold the leftmost footswitch while you plug in its power supply)";

// Whole seconds print without a decimal and any other value with one, for example 3000 gives "3"
// and 2500 gives "2.5".
juce::String seconds (int ms) { return ms % 1000 == 0 ? juce::String (ms / 1000) : juce::String (ms / 1000.0, 1); }

// Names as the outcome line quotes them: one that holds a line break or a
// bidirectional control cannot disguise the others.
juce::String quotedList (const juce::StringArray& names)
{
    juce::StringArray quoted;

    for (const auto& name : names)
        quoted.add (OutcomeLine::quoted (name));

    return quoted.joinIntoString (", ");
}
} // namespace

FailureText FailureText::openFailed (OpenProblem problem, const juce::String& portName, const juce::String& detail,
                                     Stack stack)
{
    const auto port = "\"" + portName + "\"";
    // This is worked out once for every case below. It is the long form because this builder fills
    // a box. It is empty unless the stack is Windows MIDI Services, and then the message ends with
    // the port advice alone.
    const auto wayOut = stackAdvice (stack, true);
    FailureText text;

    // Only busy and gone have texts of their own. none and failed fall through to the generic text
    // below, which is also the only one that reports detail.
    switch (problem)
    {
        case OpenProblem::busy:
            text.title = "MIDI output in use";
            text.message = port
                           + " is in use by another program, so the updater cannot send to it.\n"
                             "Please quit any MIDI related application on your PC or Mac, then choose the pedal "
                             "in the list again."
                           + wayOut;
            return text;

        case OpenProblem::gone:
            text.title = "MIDI output not found";
            text.message = port + " is no longer connected.\nConnect the pedal, " + restartPedalAdvice
                           + ", then choose it in the list again." + wayOut;
            return text;

        case OpenProblem::none:
        case OpenProblem::failed:
            break;
    }

    text.title = "MIDI output cannot be opened";
    // The detail is added in parentheses only when it is not empty. For example, port X with no
    // detail gives "\"X\" could not be opened.\nCheck the cable, …".
    text.message = port + " could not be opened" + (detail.isEmpty() ? juce::String() : " (" + detail + ")")
                   + ".\nCheck the cable, " + restartPedalAdvice + ", then choose it in the list again." + wayOut;
    return text;
}

juce::String FailureText::stackAdvice (Stack stack, bool inBox)
{
    // An empty optional never compares equal to a kind, so an unknown stack gives empty advice,
    // just as any other stack does.
    if (stack != MidiStack::Kind::windowsMidiServices)
        return {};

    // Updates of USB devices fail on this stack for many users, and nothing
    // the pedal or the cable can do about it: the two ways out both need an
    // administrator, and both are harmless to a pedal that waits in update mode.
    if (inBox)
        return "\n\nThis PC runs Windows 11's new MIDI service, on which firmware updates of USB devices often "
               "fail. The pedal stays in update mode. Switch Windows to its legacy MIDI stack (as an administrator, "
               "set the DWORD value UseLegacyMidi to 1 under "
               + juce::String (MidiStack::drivers32Key)
               + ", then restart the PC), or in Device Manager give the pedal the in-box \"USB Audio Device\" "
                 "driver; then run the update again.";

    // This is the short form for under the progress bar, so it points elsewhere for the registry
    // key instead of spelling it out.
    return "Windows 11's new MIDI service may be the cause: the pedal stays in update mode. Switch Windows to its "
           "legacy MIDI stack (UseLegacyMidi = 1 and a restart, see the README) or give the pedal the in-box USB "
           "Audio driver, then run the update again.";
}

juce::String FailureText::adviceAfter (UpdateAttempt::Reason reason, Stack stack)
{
    using Reason = UpdateAttempt::Reason;
    const auto tryAgain =
        "To try again, " + juce::String (restartPedalAdvice) + ", then choose it in the list above and press update.";

    switch (reason)
    {
        // The stack advice is not offered here, because the limit lies with the chosen output and
        // not with the stack.
        case Reason::messageTooLarge:
            return "This is not the pedal's fault, and restarting it will not help: the output chosen cannot take "
                   "a message this large. Choose the pedal's own output in the list above (not a MIDI router or "
                   "another program's port), then press update.";

        case Reason::messageRefused:
            // On Windows MIDI Services the stack's way out replaces the generic line instead of
            // being added to it, so the space under the bar holds one piece of advice.
            if (const auto wayOut = stackAdvice (stack, false); wayOut.isNotEmpty())
                return wayOut;

            return "Quit other MIDI programs, then " + juce::String (restartPedalAdvice)
                   + ", choose it in the list above and press update.";

        case Reason::outputGone:
            if (const auto wayOut = stackAdvice (stack, false); wayOut.isNotEmpty())
                return wayOut;

            return "Check the cable. " + tryAgain;

        case Reason::receiverStalled:
        case Reason::serviceTimedOut:
        case Reason::deviceError:
            if (const auto wayOut = stackAdvice (stack, false); wayOut.isNotEmpty())
                return wayOut;

            return tryAgain;

        case Reason::notListed:
            return "Choose the pedal in the list above, then press update.";

        // Nothing was sent, and what the window already says is the way
        // on; or the run is ending.
        case Reason::none:
        case Reason::fileMissing:
        case Reason::fileIsFolder:
        case Reason::fileNotRegular:
        case Reason::fileUnreadable:
        case Reason::fileTooLarge:
        case Reason::fileEmpty:
        case Reason::notSysex:
        case Reason::outputBusy:
        case Reason::openFailed:
        case Reason::serviceSilent:
        case Reason::quit:
        case Reason::sendStuck:
        case Reason::usage:
        case Reason::nameAmbiguous:
        case Reason::displayLost:
            break;
    }

    // Reasons that break out of the switch get nothing, and the caller then shows the caption
    // alone.
    return {};
}

FailureText FailureText::automaticStartFailed (const UpdateAttempt& attempt, Stack stack)
{
    // For example, number 2 named "Pedal MIDI 1" gives: output 2 ("Pedal MIDI 1"). With an empty
    // name it gives just: output 2.
    const auto output = "output " + juce::String (attempt.outputNumber)
                        + (attempt.outputName.isEmpty() ? juce::String() : " (\"" + attempt.outputName + "\")");
    FailureText text;

    // Only busy and not-opened are told apart. Any other ending gets the "no MIDI output N"
    // wording, which points to --outputid. This builder fills no box.
    if (attempt.ending == UpdateAttempt::Ending::outputBusy)
    {
        text.caption = "Nothing was sent: " + output + " is in use by another program";
        text.advice = "Quit the program that uses it, then choose the pedal in the list above and press update.";
    }
    else if (attempt.ending == UpdateAttempt::Ending::outputNotOpened)
    {
        text.caption = "Nothing was sent: " + output + " could not be opened";
        // The short stack advice takes the place of the cable advice. The cable advice is used
        // only when the stack gives nothing.
        text.advice = stackAdvice (stack, false);

        if (text.advice.isEmpty())
            text.advice = "Check the cable, then choose the pedal in the list above and press update.";
    }
    else
    {
        text.caption = "Nothing was sent: there is no MIDI output " + juce::String (attempt.outputNumber);
        text.advice = "Connect the pedal in update mode and check the number given with --outputid (--list-outputs "
                      "lists the outputs); or choose the pedal in the list above and press update.";
    }

    return text;
}

FailureText FailureText::fileRefused (const juce::String& fileProblem)
{
    FailureText text;
    // fileProblem completes the sentence after "the firmware file ", so it has to read as a
    // predicate.
    text.caption = "Nothing was sent: the firmware file " + fileProblem;
    text.advice = "Check the file given with --file, then start the automatic update again.";
    return text;
}

FailureText FailureText::serviceSilent()
{
    FailureText text;
    text.caption = "Nothing was sent: the MIDI service did not answer";
    text.advice = "Once the list above shows the pedal, choose it and press update.";
    text.title = "The MIDI service does not answer";
    text.message = "The MIDI service did not list its outputs in time, so the automatic update did not start.\n"
                   "Once the list in the window shows the pedal, choose it there and press update.";
    return text;
}

FailureText FailureText::openSilent (int number, const juce::String& name, int waitMs, Stack stack)
{
    const juce::String service = MidiStack::serviceName (stack);
    FailureText text;
    // seconds() keeps the figure short, for example 3000 ms reads "3 s" and 1500 ms reads "1.5 s".
    text.caption = "Nothing was sent: " + service + " did not open output " + juce::String (number) + " within "
                   + seconds (waitMs) + " s";
    text.advice = "Once the MIDI service answers, choose the pedal in the list above and press update.";
    text.title = "The MIDI service does not answer";
    text.message = service.substring (0, 1).toUpperCase() + service.substring (1) + " did not open \"" + name
                   + "\" within " + seconds (waitMs)
                   + " s, so the automatic update did not start. Nothing was sent.\n"
                     "Once the MIDI service answers, choose the pedal in the list and press update.";
    return text;
}

FailureText FailureText::nameAmbiguous (const juce::String& name, const juce::StringArray& matching)
{
    FailureText text;
    text.caption = "Nothing was sent: --outputname names more than one output";
    text.advice = "Give --outputname a name only one output has, or choose the pedal in the list above and "
                  "press update.";
    text.title = "More than one MIDI output has that name";
    // With two matches A and B this gives names 2 MIDI outputs ("A", "B"). Each name is escaped so
    // that one name cannot pass for a list of several.
    text.message = "--outputname " + OutcomeLine::quoted (name) + " names " + juce::String (matching.size())
                   + " MIDI outputs (" + quotedList (matching)
                   + "), so the automatic update did not start. Nothing was sent.";
    // toScript sends the box text to stderr as well, because a script run has no one to read the
    // window.
    text.toScript = true;
    return text;
}

FailureText FailureText::nameNotFound (const juce::String& name, const juce::StringArray& seen, int waitMs)
{
    FailureText text;
    text.caption = "Nothing was sent: no MIDI output is named " + OutcomeLine::quoted (name);
    text.advice = "Connect the pedal in update mode and check the name given with --outputname (--list-outputs "
                  "lists the outputs); or choose the pedal in the list above and press update.";
    text.title = "MIDI output not found";
    // Unlike openSilent, the wait is always shown with one decimal, so 5000 ms reads "5.0 s".
    text.message = "No MIDI output is named " + OutcomeLine::quoted (name) + " or has that in its name after "
                   + juce::String (waitMs / 1000.0, 1)
                   + " s, so the automatic update did not start. Nothing was sent. The outputs listed meanwhile: "
                   + (seen.isEmpty() ? juce::String ("none") : quotedList (seen)) + ".";
    text.toScript = true;
    return text;
}

FailureText FailureText::noOutputChosen()
{
    FailureText text;
    // Caption, advice and title stay empty, so nothing shows under the bar and the box has no
    // title.
    text.message = "Please select an output device:";
    return text;
}
