#pragma once

#include "midi/MidiStack.h"
#include "midi/OpenResult.h"
#include "run/UpdateAttempt.h"

#include <optional>

/** What the user is told when an update does not start or does not
    complete, in one place for every failure: the caption under the progress
    bar, the advice below it, and a box. An empty part is not shown.

    The stack is the MIDI stack the failure happened on, when known: on
    Windows 11's new MIDI service the way out is another stack, not the
    pedal or its cable. */
struct FailureText
{
    /** The caption, after "Update progress: ". */
    juce::String caption;
    juce::String advice;
    /** The box; a box without a title is a bare prompt, not a failure. */
    juce::String title;
    juce::String message;
    /** The box's text goes to stderr too, for a script that reads no window. */
    bool toScript = false;

    using Stack = std::optional<MidiStack::Kind>;

    /** The box for an output chosen in the list that could not be opened. */
    static FailureText openFailed (OpenProblem problem, const juce::String& portName, const juce::String& detail,
                                   Stack stack);

    /** What the user can do after an upload ended for this reason; empty
        when there is nothing to add to the caption. */
    static juce::String adviceAfter (UpdateAttempt::Reason reason, Stack stack);

    /** The way out when the stack itself may be the cause, long for a box or
        short for under the bar; empty on any other stack. */
    static juce::String stackAdvice (Stack stack, bool inBox);

    /** The caption and advice of an automatic update whose output did not
        open, or was not there. */
    static FailureText automaticStartFailed (const UpdateAttempt& attempt, Stack stack);

    /** An automatic update whose --file image cannot be used, for this reason. */
    static FailureText fileRefused (const juce::String& fileProblem);

    /** The MIDI service gave no output list within waitMs. */
    static FailureText serviceSilent();

    /** The MIDI service did not answer the open of output number within waitMs. */
    static FailureText openSilent (int number, const juce::String& name, int waitMs, Stack stack);

    /** --outputname name fits every output in matching. */
    static FailureText nameAmbiguous (const juce::String& name, const juce::StringArray& matching);

    /** No output had the --outputname name within waitMs; seen lists those that were there. */
    static FailureText nameNotFound (const juce::String& name, const juce::StringArray& seen, int waitMs);

    /** Update pressed, or an automatic start, with no output open. */
    static FailureText noOutputChosen();
};
