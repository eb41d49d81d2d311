#pragma once

#include "protocol/UploadOutcome.h"

#include <juce_events/juce_events.h>

/** How far an upload has got, for the user interface: a status text, the
    fraction of the image sent in whole percent, and how the upload ended.

    Written by the upload worker and by the message thread, read by the
    panel's change callback; every value is guarded by one lock of its own, and
    a change message goes out only when a value really changes.

    An upload's end is decided once: the first ending set stands, with the
    status text set with it and the progress reached, until the next upload
    begins. A stop that comes after the worker decided "completed" cannot
    turn it into anything else, and the caption, the outcome line and the
    exit status all read the one decision.
*/
class ProgressClass : public juce::ChangeBroadcaster
{
public:
    ProgressClass() = default;
    ~ProgressClass() override = default;

    /** A copy of every value, read at one instant. */
    struct Snapshot
    {
        double progress = 0.0;
        juce::String statusText;
        UploadOutcome outcome = UploadOutcome::none;
    };

    /** Publishes the fraction sent, rounded to whole percent (halves to even).
        Only an upload with every byte sent shows 100 %: anything short of
        1.0 is published as 0.99 at most. Ignored once the upload has ended. */
    void setProgress (double fraction);

    /** The last published value: a whole percent from 0.0 to 1.0. */
    double getProgress() const;

    /** Sets the status text; listeners hear about it only if it changed.
        Ignored once the upload has ended. */
    void setStatusText (const juce::String& text);

    /** A copy of the last status text. */
    juce::String getStatusText() const;

    /** Starts the record of a new upload: no outcome, 0 %. The status text
        stays until the worker sets its own. */
    void beginUpload();

    /** Ends the upload this way, with this status text, unless it has ended
        already. Returns the outcome in force afterwards: this one, or the
        one decided before. */
    UploadOutcome endUpload (UploadOutcome outcome, const juce::String& text);

    /** How the last upload ended; none while one runs and before the first. */
    UploadOutcome getUploadOutcome() const;

    Snapshot getSnapshot() const;

    /** True once the last upload has ended, however it ended. */
    bool hasUploadEnded() const { return getUploadOutcome() != UploadOutcome::none; }

    /** The whole percent that setProgress would publish for this fraction. */
    static double toPublishedValue (double fraction);

private:
    juce::CriticalSection valueLock;
    juce::String statusText;
    double progress = 0.0;
    UploadOutcome outcome = UploadOutcome::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressClass)
};
