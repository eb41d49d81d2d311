/*
 * Checks how ProgressClass publishes a raw fraction, when it notifies its change listeners, and
 * how an upload's ending holds. The published value is a whole percent, held at 0.99 until the
 * fraction is exactly 1.0. Listeners hear only of a change in that value or in the status text,
 * and the first real ending freezes text and progress until beginUpload.
 */
#include "protocol/ProgressClass.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

TEST (Progress, PublishesWholePercentsAndOnlyAFinishedUploadAs100)
{
    EXPECT_EQ (ProgressClass::toPublishedValue (0.4), 0.4);
    EXPECT_EQ (ProgressClass::toPublishedValue (0.994), 0.99);
    // 0.995 would round to a whole 1.0, but anything short of exactly 1.0 is held at 0.99.
    EXPECT_EQ (ProgressClass::toPublishedValue (0.995), 0.99) << "not 1.0 while bytes remain";
    EXPECT_EQ (ProgressClass::toPublishedValue (0.999999), 0.99);
    EXPECT_EQ (ProgressClass::toPublishedValue (1.0), 1.0);
    EXPECT_EQ (ProgressClass::toPublishedValue (0.125), 0.12) << "halves go to the even percent";
    EXPECT_EQ (ProgressClass::toPublishedValue (0.135), 0.14);
    EXPECT_EQ (ProgressClass::toPublishedValue (0.004), 0.0);
    // Negative input and NaN both publish as 0.0.
    EXPECT_EQ (ProgressClass::toPublishedValue (-1.0), 0.0);
    EXPECT_EQ (ProgressClass::toPublishedValue (std::nan ("")), 0.0);
}

TEST (Progress, NotifiesOnlyOnChangeAndCoalescedCallbacksSeeTheLatestValues)
{
    ProgressClass progress;
    ChangeCounter counter;
    progress.addChangeListener (&counter);

    // These are the values a new object already holds, so neither counts as a change.
    progress.setProgress (0.0);
    progress.setStatusText ({});
    pumpFor (30);
    EXPECT_EQ (counter.count, 0) << "nothing changed";

    progress.setProgress (0.421);
    pumpFor (30);
    EXPECT_EQ (counter.count, 1);

    // 0.419 and the earlier 0.421 both publish as 0.42, and "" equals the current empty text.
    progress.setProgress (0.419);
    progress.setStatusText ("");
    pumpFor (30);
    EXPECT_EQ (counter.count, 1) << "same whole percent, same text";

    // Three changes before the loop runs reach the listener as one callback, which already reads
    // 0.6 and the new text.
    progress.setStatusText ("Uploading firmware");
    progress.setProgress (0.5);
    progress.setProgress (0.6);
    pumpFor (30);
    EXPECT_EQ (counter.count, 2);
    EXPECT_EQ (progress.getProgress(), 0.6);
    EXPECT_EQ (progress.getStatusText(), "Uploading firmware");

    progress.setProgress (1.0);
    pumpFor (30);
    progress.setProgress (0.0);
    pumpFor (30);
    EXPECT_EQ (counter.count, 4) << "back to 0 after a finished upload is a change";

    progress.removeChangeListener (&counter);
}

TEST (Progress, TheFirstEndingStandsWithItsTextAndTheProgressReachedUntilTheNextUpload)
{
    ProgressClass progress;
    progress.setStatusText ("Uploading firmware");
    progress.setProgress (0.42);

    EXPECT_EQ (progress.endUpload (UploadOutcome::sendFailed, "failed"), UploadOutcome::sendFailed);
    EXPECT_EQ (progress.endUpload (UploadOutcome::stopped, "stopped"), UploadOutcome::sendFailed)
        << "a stop that comes later changes nothing";
    // While an ending stands these setters leave the snapshot as it was: "failed" and 0.42.
    progress.setStatusText ("Uploading firmware");
    progress.setProgress (0.0);

    auto state = progress.getSnapshot();
    EXPECT_EQ (state.outcome, UploadOutcome::sendFailed);
    EXPECT_EQ (state.statusText, "failed");
    EXPECT_EQ (state.progress, 0.42);

    progress.beginUpload();
    state = progress.getSnapshot();
    EXPECT_EQ (state.outcome, UploadOutcome::none);
    EXPECT_EQ (state.progress, 0.0);
    // none is not an ending, so the completed ending below still takes.
    EXPECT_EQ (progress.endUpload (UploadOutcome::none, "nothing"), UploadOutcome::none) << "none is no ending";
    progress.setProgress (1.0);
    EXPECT_EQ (progress.endUpload (UploadOutcome::completed, "done"), UploadOutcome::completed);
    EXPECT_EQ (progress.endUpload (UploadOutcome::stopped, "stopped"), UploadOutcome::completed);
    EXPECT_EQ (progress.getStatusText(), "done");
}
