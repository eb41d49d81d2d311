/*
 * Tests UpdateRun, which records every update attempt, prints one outcome line for each through a
 * sink, asks the program to quit and takes its exit status from the last attempt. The first two
 * tests check the static tables that turn an upload outcome, send problem or open problem into an
 * ending, an exit status and the words of the line. RunOnLink wires a real run to a RecordingLink
 * and a BasicSysexProtocolClass over an image of 40-byte SysEx messages. The remaining tests drive
 * that run through sequences of attempts, stuck sends, quits asked before a start, attended and
 * unattended runs, and starts still awaiting the output list.
 */
#include "run/UpdateRun.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <set>

using Ending = UpdateAttempt::Ending;

namespace
{
// Output at position 2 named "Pedal" on the "alsa-rawmidi" path; uploads to it print output=2
// output_name="Pedal" and midi=alsa-rawmidi.
const UpdateRun::Output pedal { 2, "Pedal", "alsa-rawmidi" };

// The midi= of an attempt that reached no output: on Windows the stack WinMM
// runs on, which is the legacy one under Wine.
#if JUCE_WINDOWS
const juce::String noPath ("midi=winmm-legacy");
#else
// Expected midi= field of an attempt that never reached an output; each expected line below
// appends it rather than spelling it out.
const juce::String noPath ("midi=-");
#endif

/** A run on a recording link, with the lines it prints and its quit
    requests counted. */
struct RunOnLink
{
    // Members are built in declaration order, so bytes exists before its address is taken and run
    // is built last, after lines and quitRequests that its two lambdas write to.
    explicit RunOnLink (bool autoUpdate, int messages = 3)
        : bytes (sysexImage (messages)),
          run (
              autoUpdate, [this] (const juce::String& line) { lines.add (line); }, [this] { ++quitRequests; })
    {
        // The image only points into bytes; bytes is declared first, so it outlives image and the
        // protocol reading it.
        image.data = bytes.data();
        // Three messages of 40 bytes give 120, the size=120 and bytes=120 of the completed line.
        image.size = (juce::int64) bytes.size();
        run.setImage (image);
    }

    // Ends the run before any member is destroyed, so a test that never calls end still closes it,
    // and a second end after an explicit one is expected to be harmless.
    ~RunOnLink() { run.end(); }

    // True only when the protocol's upload ended within pumpUntil's time and the run had that end
    // to take; on a timeout takeUploadEnd is not called.
    bool uploadEnds()
    {
        return pumpUntil ([this] { return protocol.hasUploadEnded(); }) && run.takeUploadEnd();
    }

    // Concatenates `messages` copies of one 40-byte SysEx message: 3 give 120 bytes, 200 give
    // 8000.
    static std::vector<juce::uint8> sysexImage (int messages)
    {
        std::vector<juce::uint8> all;

        for (int i = 0; i < messages; ++i)
            for (auto b : sysexMessage (40))
                all.push_back (b);

        return all;
    }

    std::vector<juce::uint8> bytes;
    // Image name, version and revision, printed as image="test" version="1" revision=7.
    FirmwareImage image { "test", "1", 7 };
    RecordingLink link;
    BasicSysexProtocolClass protocol { &link, &image };
    juce::StringArray lines;
    int quitRequests = 0;
    UpdateRun run;
};
} // namespace

// Walks every upload outcome, pairing send failures with each SendProblem, and checks the ending's
// word, its exit status and the reason word.
TEST (UpdateRun, EachWayAnUploadEndsHasItsWordAndStatus)
{
    struct Case
    {
        UploadOutcome outcome;
        SendProblem problem;
        const char* word;
        ExitStatus status;
        const char* reason;
    };

    const Case cases[] = {
        { UploadOutcome::completed, SendProblem::none, "completed", ExitStatus::success, "-" },
        { UploadOutcome::invalidImage, SendProblem::none, "refused-image", ExitStatus::refusedImage, "not-sysex" },
        { UploadOutcome::noOutput, SendProblem::none, "no-output", ExitStatus::noOutput, "not-listed" },
        // Failures that ask different things of the user keep their reasons apart.
        { UploadOutcome::sendFailed, SendProblem::tooLarge, "send-failed", ExitStatus::sendFailed,
          "message-too-large" },
        { UploadOutcome::sendFailed, SendProblem::receiverStalled, "send-failed", ExitStatus::sendFailed,
          "receiver-stalled" },
        { UploadOutcome::sendFailed, SendProblem::refused, "send-failed", ExitStatus::sendFailed, "message-refused" },
        { UploadOutcome::sendFailed, SendProblem::portGone, "send-failed", ExitStatus::sendFailed, "output-gone" },
        { UploadOutcome::sendFailed, SendProblem::serviceTimedOut, "send-failed", ExitStatus::sendFailed,
          "service-timeout" },
        { UploadOutcome::sendFailed, SendProblem::deviceError, "send-failed", ExitStatus::sendFailed, "device-error" },
        // The device went away under the upload: broken off like a failed send.
        { UploadOutcome::outputClosed, SendProblem::none, "send-failed", ExitStatus::sendFailed, "output-gone" },
        { UploadOutcome::stopped, SendProblem::none, "closed", ExitStatus::closedBeforeCompletion, "quit" },
        // Still running when the program went away.
        { UploadOutcome::none, SendProblem::none, "closed", ExitStatus::closedBeforeCompletion, "quit" },
    };

    for (const auto& c : cases)
    {
        const auto ending = UpdateAttempt::endingOf (c.outcome);
        EXPECT_STREQ (OutcomeLine::wordFor (ending), c.word) << (int) c.outcome;
        EXPECT_EQ (UpdateAttempt::statusOf (ending), c.status) << (int) c.outcome;
        EXPECT_STREQ (OutcomeLine::wordFor (UpdateAttempt::reasonOf (c.outcome, c.problem)), c.reason) << c.reason;
    }

    // A port that is gone and no open problem at all both end as noOutput.
    EXPECT_EQ (UpdateAttempt::statusOf (UpdateAttempt::endingOf (OpenProblem::busy)), ExitStatus::outputBusy);
    EXPECT_EQ (UpdateAttempt::statusOf (UpdateAttempt::endingOf (OpenProblem::failed)), ExitStatus::outputNotOpened);
    EXPECT_EQ (UpdateAttempt::statusOf (UpdateAttempt::endingOf (OpenProblem::gone)), ExitStatus::noOutput);
    EXPECT_EQ (UpdateAttempt::statusOf (UpdateAttempt::endingOf (OpenProblem::none)), ExitStatus::noOutput);
}

// Checks the exit-status ranges and that each of the ten endings has a status and a word no other
// ending shares.
TEST (UpdateRun, OnlyACompletedUploadIsZeroAndNoTwoEndingsShareAStatus)
{
    const Ending all[] = { Ending::completed,  Ending::unusableFile,    Ending::refusedImage, Ending::noOutput,
                           Ending::outputBusy, Ending::outputNotOpened, Ending::sendFailed,   Ending::closed,
                           Ending::usageError, Ending::displayLost };
    std::set<int> statuses;
    std::set<std::string> words;

    for (const auto ending : all)
    {
        const auto status = (int) UpdateAttempt::statusOf (ending);
        // Status 0 exactly when the ending is completed, in both directions.
        EXPECT_EQ (status == 0, ending == Ending::completed);
        // Reserved: 1 for whatever else ends a program, 2 for "no display",
        // 10 for a second instance, 11 and 14 for --list-outputs.
        EXPECT_TRUE (status == 0 || (status >= 3 && status <= 9) || status == 12 || status == 13) << status;
        statuses.insert (status);
        words.insert (OutcomeLine::wordFor (ending));
    }

    // A shared status or word would collapse two entries of the set, leaving fewer than the ten
    // endings.
    EXPECT_EQ (statuses.size(), std::size (all));
    EXPECT_EQ (words.size(), std::size (all));

    // Every reason has a word of its own, and only a completed update has none.
    std::set<std::string> reasons;

    // Casts each integer from 0 up to displayLost to a Reason and checks its word.
    for (int r = 0; r <= (int) UpdateAttempt::Reason::displayLost; ++r)
    {
        const std::string word = OutcomeLine::wordFor ((UpdateAttempt::Reason) r);
        EXPECT_EQ (word == "-", r == (int) UpdateAttempt::Reason::none) << word;
        // insert reports false in second for a word already seen, which flags two reasons sharing
        // a word.
        EXPECT_TRUE (reasons.insert (word).second) << word;
    }
}

// Four attempts in a row; the exit status always follows the latest, and each attempt prints
// exactly one line.
TEST (UpdateRun, TheLastAttemptDecidesAndEachIsOneLine)
{
    RunOnLink r (true);
    // With no attempt recorded yet, the status is that of a run closed before completion.
    EXPECT_EQ (r.run.getExitStatus(), ExitStatus::closedBeforeCompletion) << "nothing ever ended";

    r.run.notStarted (OpenProblem::busy, pedal);
    EXPECT_EQ (r.run.getExitStatus(), ExitStatus::outputBusy);
    EXPECT_TRUE (r.lines[0].contains (" output=2 output_name=\"Pedal\" ")) << "the output chosen now";

    // An output with an empty name and path prints output_name=- with the number that was asked
    // for.
    r.run.notStarted (OpenProblem::none, UpdateRun::Output { 7, {}, {} });
    EXPECT_EQ (r.run.getExitStatus(), ExitStatus::noOutput);
    EXPECT_TRUE (r.lines[1].contains (" output=7 output_name=- ")) << "the output asked for";

    r.run.startUpload (r.protocol, pedal);
    ASSERT_TRUE (r.uploadEnds());
    EXPECT_EQ (r.run.getExitStatus(), ExitStatus::success);
    EXPECT_EQ (r.quitRequests, 1) << "an automatic update that completed quits by itself";
    // takeUploadEnd already returned true inside uploadEnds, so a second take finds nothing.
    EXPECT_FALSE (r.run.takeUploadEnd()) << "an end is taken once";

    // A failure after a completed upload makes the run's exit status unusableFile: the last
    // attempt decides.
    r.run.fileUnusable ("x.syx", { 3, "B", {} }, UpdateAttempt::Reason::fileMissing);
    EXPECT_EQ (r.run.end(), ExitStatus::unusableFile) << "a completed upload followed by a failure is no success";

    // Two notStarted lines, the completed upload and the unusable file.
    ASSERT_EQ (r.lines.size(), 4);
    EXPECT_TRUE (r.lines[2].startsWith ("NimboSwUpdater: outcome=completed status=0 image=\"test\" version=\"1\" "
                                        "revision=7 size=120 "))
        << r.lines[2];
    EXPECT_TRUE (
        r.lines[2].endsWith (" output=2 output_name=\"Pedal\" messages=3 bytes=120 midi=alsa-rawmidi reason=-"));
    EXPECT_EQ (r.lines[3], "NimboSwUpdater: outcome=unusable-file status=3 image=- version=- revision=- size=- "
                           "sha256=- file=\"x.syx\" output=3 output_name=\"B\" messages=0 bytes=0 "
                               + noPath + " reason=file-missing");
    // The count includes every kind of attempt, not only uploads.
    EXPECT_EQ (r.run.getAttemptCount(), 4);
}

// A send that blocks until released must not hold the run past one stop deadline shared by the
// stop and the end.
TEST (UpdateRun, ASendThatNeverReturnsIsLeftBehindAndTheRunEndsAtItsOneDeadline)
{
    RunOnLink r (true, 200);
    // With 200 messages queued, the third send blocks once two have been recorded.
    r.link.holdAfterMessages = 2;
    ASSERT_TRUE (r.run.startUpload (r.protocol, pedal));
    // Waits until the worker is actually inside the blocked send before stopping.
    ASSERT_TRUE (pumpUntil ([&] { return r.link.holdingASend.load(); }));

    // The close waits, then the shutdown: one deadline for both, not two.
    const auto closedMs = juce::Time::getMillisecondCounterHiRes();
    r.run.stopUpload();
    const auto status = r.run.end();
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - closedMs;

    EXPECT_EQ (status, ExitStatus::closedBeforeCompletion);
    // At least one stopTimeoutMs (less 50 ms of slack) and under two, so the close and shutdown
    // did not each wait a full deadline.
    EXPECT_GE (tookMs, BasicSysexProtocolClass::stopTimeoutMs - 50.0);
    EXPECT_LT (tookMs, 2.0 * BasicSysexProtocolClass::stopTimeoutMs);
    EXPECT_TRUE (r.run.leftWorkerBehind()) << "never killed: the program must end around it";
    ASSERT_EQ (r.lines.size(), 1);
    EXPECT_TRUE (r.lines[0].startsWith ("NimboSwUpdater: outcome=closed status=9 ")) << r.lines[0];
    // Only the two messages recorded before the hold count: 2 × 40 = 80 bytes.
    EXPECT_TRUE (r.lines[0].contains (" messages=2 bytes=80 ")) << r.lines[0];
    EXPECT_TRUE (r.lines[0].endsWith (" reason=send-stuck")) << r.lines[0];

    // The held third send then records its message, since the hold comes before recording; the
    // count of 3 shows no send followed it.
    r.link.releaseHeldSend();
    EXPECT_TRUE (r.protocol.waitForThreadToExit (5000));
    EXPECT_EQ (r.link.getMessageCount(), 3u) << "the held message went when the driver let go, nothing after it";
}

// A quit asked directly, or one still waiting in quitPending, must both keep startUpload from
// starting a worker.
TEST (UpdateRun, NoUploadStartsOnceAQuitWasAsked)
{
    for (const bool signalNotYetHandled : { false, true })
    {
        RunOnLink r (true);

        if (signalNotYetHandled)
            r.run.quitPending = [&r]
            {
                r.run.stopUpload();
                return true;
            };
        else
            r.run.stopUpload();

        EXPECT_FALSE (r.run.startUpload (r.protocol, pedal));
        EXPECT_FALSE (r.protocol.isThreadRunning());
        EXPECT_EQ (r.run.end(), ExitStatus::closedBeforeCompletion);
        ASSERT_EQ (r.lines.size(), 1);
        EXPECT_TRUE (r.lines[0].contains ("outcome=closed status=9 ")) << r.lines[0];
        EXPECT_TRUE (r.lines[0].contains (" messages=0 bytes=0 ")) << r.lines[0];
    }
}

// With autoUpdate false the run prints no line and requests no quit, yet still records both
// attempts; the last one completed, so end gives success.
TEST (UpdateRun, APersonsRunPrintsNothingQuitsOnlyWhenAskedAndEndsWithZero)
{
    RunOnLink r (false);
    r.run.notStarted (OpenProblem::failed, pedal);
    r.run.startUpload (r.protocol, pedal);
    ASSERT_TRUE (r.uploadEnds());
    EXPECT_EQ (r.quitRequests, 0);
    EXPECT_TRUE (r.lines.isEmpty());
    EXPECT_EQ (r.run.getAttemptCount(), 2) << "recorded all the same";
    EXPECT_EQ (r.run.end(), ExitStatus::success);
}

// Nobody is there to read the window: every way an attempt ends quits.
TEST (UpdateRun, AnUnattendedRunQuitsAfterEveryAttemptAnAttendedOneOnlyOnceCompleted)
{
    // Unattended, every attempt requests a quit; attended, only the completed upload does.
    for (const bool unattended : { false, true })
    {
        RunOnLink r (true);
        r.run.setUnattended (unattended);
        const int perAttempt = unattended ? 1 : 0;

        r.run.notStarted (OpenProblem::busy, pedal);
        EXPECT_EQ (r.quitRequests, perAttempt);
        r.run.fileUnusable ("x.syx", {}, UpdateAttempt::Reason::fileMissing);
        EXPECT_EQ (r.quitRequests, 2 * perAttempt);
        // Lets the first message through and fails the second, so the upload ends as sendFailed.
        r.link.failAfterMessages = 1;
        r.run.startUpload (r.protocol, pedal);
        ASSERT_TRUE (r.uploadEnds());
        EXPECT_EQ (r.quitRequests, 3 * perAttempt);
        EXPECT_EQ (r.run.getExitStatus(), ExitStatus::sendFailed);
        // -1 turns the failure off so the next upload completes.
        r.link.failAfterMessages = -1;
        r.run.startUpload (r.protocol, pedal);
        ASSERT_TRUE (r.uploadEnds());
        EXPECT_EQ (r.quitRequests, 3 * perAttempt + 1) << "a completed upload quits either way";
    }
}

// Ending a run mid-upload, normally or on a lost display, stops the worker and prints how far it
// got.
TEST (UpdateRun, AnUploadCutShortIsCountedAsFarAsItGot)
{
    for (const bool displayLost : { false, true })
    {
        RunOnLink r (true, 200);
        r.run.startUpload (r.protocol, pedal);
        // Waits for at least two messages so the upload is under way but unfinished when ended.
        ASSERT_TRUE (pumpUntil ([&] { return r.link.getMessageCount() >= 2; }));

        const auto status = displayLost ? r.run.endOnLostDisplay() : r.run.end();
        EXPECT_EQ (status, displayLost ? ExitStatus::displayLost : ExitStatus::closedBeforeCompletion);
        EXPECT_FALSE (r.protocol.isThreadRunning()) << "stopped within the limit";
        EXPECT_FALSE (r.run.isUploadRunning());

        // Read after end, once the worker has stopped, so it is the final count; each message adds
        // 40 bytes.
        const auto sent = r.link.getMessageCount();
        ASSERT_EQ (r.lines.size(), 1);
        EXPECT_TRUE (r.lines[0].startsWith (displayLost ? "NimboSwUpdater: outcome=display-lost status=13 "
                                                        : "NimboSwUpdater: outcome=closed status=9 "));
        EXPECT_TRUE (r.lines[0].endsWith (" messages=" + juce::String (sent) + " bytes=" + juce::String (sent * 40)
                                          + " midi=alsa-rawmidi reason=" + (displayLost ? "display-lost" : "quit")))
            << r.lines[0];
        // Ending the run from outside requests no quit of its own.
        EXPECT_EQ (r.quitRequests, 0);
    }
}

// Covers the static lines and statuses used when no run exists, and current() tracking the live
// run.
TEST (UpdateRun, TheEndingsWithoutARunAreTheRunsToo)
{
    EXPECT_EQ (UpdateRun::lineWithoutRun (Ending::usageError, "a b.syx", 0),
               "NimboSwUpdater: outcome=usage-error status=12 image=- version=- revision=- size=- sha256=- "
               "file=\"a b.syx\" output=- output_name=- messages=0 bytes=0 "
                   + noPath + " reason=usage");
    EXPECT_EQ (UpdateRun::secondStartStatus (true), ExitStatus::alreadyRunning);
    EXPECT_EQ (UpdateRun::secondStartStatus (false), ExitStatus::success);

    {
        RunOnLink r (true);
        // A constructed run registers itself as current; after RunOnLink is destroyed current() is
        // null again.
        EXPECT_EQ (UpdateRun::current(), &r.run);
        EXPECT_EQ (UpdateRun::endCurrentOnLostDisplay(), ExitStatus::displayLost);
        ASSERT_EQ (r.lines.size(), 1) << "a display lost with no upload under way is told too";
        EXPECT_TRUE (r.lines[0].contains ("outcome=display-lost status=13 image=\"test\""));
    }

    EXPECT_EQ (UpdateRun::current(), nullptr);
    // With no current run, a lost display still yields the displayLost status.
    EXPECT_EQ (UpdateRun::endCurrentOnLostDisplay(), ExitStatus::displayLost);
}

// A run ended while awaitStart is pending records that start as its attempt, with the output asked
// for and no messages sent.
TEST (UpdateRun, ARunThatEndsWhileItsStartAwaitsTheOutputListRecordsThatStart)
{
    struct Case
    {
        const char* unusableFile;
        bool displayLost;
        const char* outcome;
        ExitStatus status;
        const char* reason;
    };

    for (const auto& c :
         { Case { "", false, "closed status=9", ExitStatus::closedBeforeCompletion, "quit" },
           Case { "x.syx", false, "unusable-file status=3", ExitStatus::unusableFile, "file-unreadable" },
           Case { "", true, "display-lost status=13", ExitStatus::displayLost, "display-lost" } })
    {
        RunOnLink r (true);
        // A non-empty file name here makes the pending start end as unusable-file with reason
        // file-unreadable.
        r.run.awaitStart ({ 2, {}, {} }, c.unusableFile);
        EXPECT_EQ (c.displayLost ? r.run.endOnLostDisplay() : r.run.end(), c.status) << c.outcome;
        ASSERT_EQ (r.lines.size(), 1) << c.outcome;
        EXPECT_TRUE (r.lines[0].startsWith ("NimboSwUpdater: outcome=" + juce::String (c.outcome) + " ")) << r.lines[0];
        EXPECT_TRUE (
            r.lines[0].endsWith (" output=2 output_name=- messages=0 bytes=0 " + noPath + " reason=" + c.reason))
            << r.lines[0];
    }

    // The start, once made, is what the run records.
    RunOnLink r (true);
    r.run.awaitStart ({ 2, {}, {} });
    // Once notStarted records the start, end reports that attempt instead of the pending one, and
    // only one line is printed.
    r.run.notStarted (OpenProblem::busy, pedal);
    EXPECT_EQ (r.run.end(), ExitStatus::outputBusy);
    EXPECT_EQ (r.lines.size(), 1);
}
