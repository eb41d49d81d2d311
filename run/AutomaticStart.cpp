/*
 * Starts an update without a person: it waits for the panel's list of outputs, picks an output by
 * number or by name, opens it, and starts the update, or tells the run and the panel why it could
 * not. The waiting state moves from the list to the open. outputsChanged and timerCallback act on
 * it, each wait bounded by waitMs. Every ending, and personTookOver, goes through stopWaiting, so
 * no later callback acts on a start that is over.
 */
#include "run/AutomaticStart.h"

// A given name clears the number to 0, so that chooseOutput decides the output from the list.
AutomaticStart::AutomaticStart (UpdateRun& runToStart, Panel& panelToUse, int outputNumber,
                                const juce::String& outputName, std::optional<UnusableFile> file, int waitForMs)
    : run (runToStart), panel (panelToUse), number (outputName.isEmpty() ? outputNumber : 0), name (outputName),
      unusableFile (std::move (file)), waitMs (waitForMs)
{
    if (unusableFile.has_value())
        run.awaitStart ({ number, {}, {} }, unusableFile->path, unusableFile->reason);
    else
        run.awaitStart ({ number, {}, {} });

    // Bounds the wait for the list; when it runs out, timerCallback ends that wait.
    startTimer (waitMs);
}

AutomaticStart::~AutomaticStart() { stopTimer(); }

void AutomaticStart::outputsChanged()
{
    // A list that arrived is tried without giving up on a name not yet there; an open that
    // finished starts the update at once.
    if (waiting == Waiting::list && panel.listedOutputs().has_value())
        chooseOutput (false);
    else if (waiting == Waiting::open && ! panel.isOpening())
    {
        stopWaiting();
        panel.startUpdate (number);
    }
}

void AutomaticStart::personTookOver() { stopWaiting(); }

void AutomaticStart::timerCallback()
{
    // The wait is over: a name still not listed now ends the start.
    if (waiting == Waiting::list)
        return chooseOutput (true);

    if (waiting != Waiting::open)
        return;

    stopWaiting();
    const auto names = panel.listedOutputs().value_or (juce::StringArray());
    const auto stack = MidiStack::known (MidiStack::messageThreadWaitMs);
    // Its answer would come too late for this start: choosing nothing drops it.
    panel.openOutput (0);
    // With number 0 both lookups give juce's empty string, since StringArray returns one for an
    // index out of range.
    run.notStarted (OpenProblem::failed, { number, names[number - 1], {} }, UpdateAttempt::Reason::serviceSilent);
    panel.showFailure (FailureText::openSilent (number, names[number - 1], waitMs, stack));
}

void AutomaticStart::chooseOutput (bool waitIsOver)
{
    const auto names = panel.listedOutputs();

    if (name.isNotEmpty() && names.has_value())
    {
        // Numbers from 1. With the name "Pedal" and the list "Pedal A", "pedal", "Pedal", the
        // result is {3}: an exact match hides the two partial ones.
        const auto matches = outputsNamed (*names, name);
        // Every name seen during the wait, so the failure text can list them.
        namesSeen.mergeArray (*names);

        // A file that cannot be used names the output it would have gone to,
        // but is not held back for a pedal still to come. Guessing among
        // several outputs could flash the wrong pedal.
        if (unusableFile.has_value())
            number = matches.size() == 1 ? matches[0] : 0;
        else if (matches.size() > 1)
        {
            juce::StringArray matching;

            for (const auto match : matches)
                matching.add ((*names)[match - 1]);

            stopWaiting();
            run.notStarted (UpdateAttempt::Ending::usageError, {}, UpdateAttempt::Reason::nameAmbiguous);
            return panel.showFailure (FailureText::nameAmbiguous (name, matching));
        }
        else if (! matches.isEmpty())
            number = matches[0];
        else if (! waitIsOver)
            return;
        else
        {
            stopWaiting();
            run.notStarted (UpdateAttempt::Ending::noOutput, {});
            return panel.showFailure (FailureText::nameNotFound (name, namesSeen, waitMs));
        }
    }

    stopWaiting();

    if (unusableFile.has_value())
    {
        run.fileUnusable (unusableFile->path, { number, names.value_or (juce::StringArray())[number - 1], {} },
                          unusableFile->reason);
        return panel.showFileUnusable();
    }

    // Without a list no output can be named, let alone opened.
    if (! names.has_value())
    {
        run.notStarted (OpenProblem::none, { number, {}, {} }, UpdateAttempt::Reason::serviceSilent);
        return panel.showFailure (FailureText::serviceSilent());
    }

    // Number 0 is passed on when a name was given but no list came.
    panel.openOutput (number);

    // The service that answers slowly answers later, or not in time.
    if (panel.isOpening())
    {
        // The open is still under way: it gets a wait of its own, and outputsChanged starts the
        // update when it finishes.
        waiting = Waiting::open;
        return startTimer (waitMs);
    }

    panel.startUpdate (number);
}

void AutomaticStart::stopWaiting()
{
    waiting = Waiting::nothing;
    stopTimer();
}

juce::Array<int> AutomaticStart::outputsNamed (const juce::StringArray& names, const juce::String& name)
{
    juce::Array<int> exact, partial;

    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i] == name)
            exact.add (i + 1);
        else if (names[i].containsIgnoreCase (name))
            partial.add (i + 1);
    }

    // Partial matches ignore case; they count only when no name matches exactly.
    return exact.isEmpty() ? partial : exact;
}
