#pragma once

#include "run/FailureText.h"
#include "run/UpdateRun.h"

#include <juce_events/juce_events.h>

#include <optional>

/** The start of an automatic update: it waits for the MIDI service's first
    output list, so that --outputid numbers the outputs as --list-outputs
    does (with --outputname, for the first list that holds an output of that
    name), opens the output, and has the update started. A --file image that
    cannot be used is recorded as such once the list names its output, and
    nothing is started at all.

    A service that gives no list within the wait ends the attempt as no
    output; one that does not answer the open within as long ends it as an
    output not opened. Each ending is recorded in the run before the panel
    shows it, so that a script never waits for a box.
*/
class AutomaticStart : private juce::Timer
{
public:
    /** What the start needs of the window: the MIDI link's list and open,
        the update's start and what it says. */
    class Panel
    {
    public:
        virtual ~Panel() = default;

        /** The outputs' names, the first numbered 1; none while the MIDI
            service has given no list. */
        virtual std::optional<juce::StringArray> listedOutputs() = 0;

        /** Opens the output with this number; 0 closes the one open. */
        virtual void openOutput (int number) = 0;

        /** An open was asked for and not answered yet. */
        virtual bool isOpening() = 0;

        /** Starts the update to output number, opened, as update pressed. */
        virtual void startUpdate (int number) = 0;

        virtual void showFailure (const FailureText& text) = 0;

        /** The box that says the --file image cannot be used. */
        virtual void showFileUnusable() = 0;
    };

    /** A --file image that cannot be used: its path and why. */
    struct UnusableFile
    {
        juce::String path;
        UpdateAttempt::Reason reason = UpdateAttempt::Reason::fileUnreadable;
    };

    /** How long the start waits for the output list, and then for the open. */
    static constexpr int defaultWaitMs = 30000;

    /** Waits for the list to start the update to output number, or (when
        name is not empty) to the one output the name fits. */
    AutomaticStart (UpdateRun& run, Panel& panel, int number, const juce::String& name,
                    std::optional<UnusableFile> unusableFile, int waitMs = defaultWaitMs);

    ~AutomaticStart() override;

    /** The output list, or the open output, changed. */
    void outputsChanged();

    /** A person started an update: the start waits no more. */
    void personTookOver();

    /** The outputs --outputname name means, numbered from 1: the one or
        ones named exactly name, otherwise those whose name holds it in any
        case. */
    static juce::Array<int> outputsNamed (const juce::StringArray& names, const juce::String& name);

private:
    enum class Waiting
    {
        nothing,
        list,
        open
    };

    void timerCallback() override;

    /** Once a list is there, or the wait is over. */
    void chooseOutput (bool waitIsOver);

    void stopWaiting();

    UpdateRun& run;
    Panel& panel;
    int number;
    const juce::String name;
    const std::optional<UnusableFile> unusableFile;
    const int waitMs;
    Waiting waiting = Waiting::list;
    /** Every name listed while an output is waited for by name. */
    juce::StringArray namesSeen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomaticStart)
};
