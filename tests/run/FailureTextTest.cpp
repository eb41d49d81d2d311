/*
 * Checks which advice FailureText gives for each MIDI stack. After a stall, refusal, lost output,
 * service timeout or device error, only the Windows MIDI Services stack is told to switch to the
 * legacy stack and the USB Audio driver; the others get the footswitch advice. The same split
 * holds for the messages shown when an output cannot be opened.
 */
#include "run/FailureText.h"

#include <gtest/gtest.h>

TEST (FailureText, OnWindowsNewMidiServiceEveryFailureTellsTheWayOutAndOnlyThere)
{
    using Kind = MidiStack::Kind;

    for (const auto stack : { Kind::alsa, Kind::windowsLegacy, Kind::windowsMidiServices })
    {
        // Only the Windows MIDI Services stack should get the way out.
        const bool told = stack == Kind::windowsMidiServices;
        const auto label = MidiStack::describe (stack);

        using Reason = UpdateAttempt::Reason;

        for (const auto reason : { Reason::receiverStalled, Reason::messageRefused, Reason::outputGone,
                                   Reason::serviceTimedOut, Reason::deviceError })
        {
            const auto advice = FailureText::adviceAfter (reason, stack);
            EXPECT_EQ (advice.contains ("legacy MIDI stack") && advice.contains ("USB Audio"), told) << label;
            EXPECT_EQ (advice.contains ("leftmost footswitch"), ! told) << label;
        }

        // No stack and no restart makes a message fit a receiver too small for it.
        const auto tooLarge = FailureText::adviceAfter (Reason::messageTooLarge, stack);
        EXPECT_TRUE (tooLarge.contains ("not the pedal's fault") && ! tooLarge.contains ("leftmost footswitch")
                     && ! tooLarge.contains ("legacy MIDI stack"))
            << label;
        // With no reason there is no advice at all.
        EXPECT_EQ (FailureText::adviceAfter (Reason::none, stack), "") << label;

        for (const auto problem : { OpenProblem::busy, OpenProblem::gone, OpenProblem::failed })
        {
            // Only the message text of the result is checked; the label and stack come from the
            // loop.
            const auto box = FailureText::openFailed (problem, "Pedal", {}, stack).message;
            EXPECT_EQ (box.contains ("UseLegacyMidi to 1 under " + juce::String (MidiStack::drivers32Key))
                           && box.contains ("\"USB Audio Device\""),
                       told)
                << label;
        }
    }
}
