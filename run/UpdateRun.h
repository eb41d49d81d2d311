#pragma once

#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareImageReader.h"
#include "midi/OpenResult.h"
#include "protocol/BasicSysexProtocolClass.h"
#include "run/ExitStatus.h"
#include "run/OutcomeLine.h"
#include "run/RunLog.h"
#include "run/UpdateAttempt.h"

#include <functional>
#include <optional>

/** One run of the updater, from its start to its exit status: the one place
    where an attempt at an update is recorded as it ends, in auto-update mode
    printed as its outcome line, and where the exit status follows from the
    last one. It also owns the one way to stop the upload worker.

    Every way a run ends comes through here: an upload's own end, an update
    that could not start, a file that cannot be used, the window closed, a
    signal, the program's shutdown, the display lost.
*/
class UpdateRun
{
public:
    /** How the run asks the program to quit. */
    using QuitRequest = std::function<void()>;

    /** The output an attempt is made to, as --outputid numbers it (0: none). */
    struct Output
    {
        int number = 0;
        juce::String name;
        /** How it is reached (OpenResult::path). */
        juce::String path;
    };

    /** The application's own quit request. */
    static QuitRequest askApplicationToQuit();

    /** In auto-update mode attempts are printed as outcome lines, and the run
        quits by itself once an upload has completed. Until its start is
        awaited (awaitStart), an automatic update to output
        automaticOutputNumber, of the file automaticFilePath when one is
        given, that ends is recorded as closed (or cut off by the lost
        display): whatever ends it while the window is still being made. */
    UpdateRun (bool autoUpdate, OutcomeLine::Sink printLine, QuitRequest requestQuit = askApplicationToQuit(),
               int automaticOutputNumber = 0, const juce::String& automaticFilePath = {});

    /** The worker must have been stopped (stopUpload, end). */
    ~UpdateRun();

    /** The run being made now, for what ends the program from outside the
        window (a lost display); null when there is none. */
    static UpdateRun* current() noexcept;

    bool isAutoUpdate() const noexcept { return autoUpdate; }

    /** From now on every attempt's line, every upload's start and every
        message it hands over go to this log too (it outlives the run). */
    void setLog (RunLog& logToUse) noexcept { log = &logToUse; }
    /** An automatic update nobody watches: the run asks to quit after every
        attempt, however it ended, not only after a completed upload. */
    void setUnattended (bool nobodyWatches) noexcept { unattended = nobodyWatches; }

    /** Called on the message thread whenever an upload's end has been
        recorded (not when the display was lost: nothing may be drawn then),
        so that the window says what the record says. */
    std::function<void (const UpdateAttempt& attempt)> onUploadEnd;

    /** The image that attempts name from now on. */
    void setImage (const FirmwareImage& image);

    /** An automatic update whose --file image cannot be used: nothing was
        or will be sent. */
    void fileUnusable (const juce::String& filePath, const Output& output, UpdateAttempt::Reason reason);

    /** An automatic update to this output waits for the output list before
        it starts. Until an attempt is recorded, a run that ends records this
        one, with the output's number alone: as an unusable file when
        unusableFilePath names one, otherwise as closed (or cut off by the
        lost display). */
    void awaitStart (const Output& output, const juce::String& unusableFilePath = {},
                     UpdateAttempt::Reason fileReason = UpdateAttempt::Reason::fileUnreadable);

    /** An update asked for while the output could not be opened for this
        reason (none: nothing was chosen, or there is no such output); the
        attempt's reason follows from it unless one is given.
        Returns the attempt, for what the window says. */
    UpdateAttempt notStarted (OpenProblem problem, const Output& output,
                              UpdateAttempt::Reason reason = UpdateAttempt::Reason::none);

    /** The same for an update that ended this way before it could start. */
    UpdateAttempt notStarted (UpdateAttempt::Ending ending, const Output& output,
                              UpdateAttempt::Reason reason = UpdateAttempt::Reason::none);

    /** Starts the upload on this worker, to this output, unless
        the run is stopping: a quit was asked (stopUpload), or is waiting to
        be handled (quitPending), before the upload began. Returns whether
        it started. */
    bool startUpload (BasicSysexProtocolClass& protocol, const Output& output);

    /** Asked right before an upload starts: whether a quit is waiting that
        has not been handled yet (a signal that came while the start was
        being made); handling it is the function's. */
    std::function<bool()> quitPending;

    /** Whether the run is stopping: no upload starts any more. */
    bool isStopping() const noexcept { return stopDeadlineMs.has_value(); }

    bool isUploadRunning() const noexcept { return worker != nullptr; }

    /** Called when the worker has broadcast: once its upload has ended, the
        end is recorded (and an automatic update that completed quits the
        program). Returns whether it ended now. */
    bool takeUploadEnd();

    /** The run stops: no upload starts from now on, and a running one is
        asked to stop. Waits for its worker until the run's one stop
        deadline, BasicSysexProtocolClass::stopTimeoutMs after the first
        call, however often it is called. The upload's end is recorded by
        takeUploadEnd or end. */
    void stopUpload();

    /** Ends the run on the way out: an upload still running is stopped and
        recorded as closed. The exit status: the last attempt's in
        auto-update mode, otherwise success (a person read the window). */
    ExitStatus end();

    /** The worker did not stop by the stop deadline: it may be held in the
        operating system for good (a driver call or a write that never
        returns). It is left there: never killed or joined, and nothing it
        uses (the worker, the link, the image) may be destroyed, so the
        process must end without destroying them (ProcessExit). */
    bool leftWorkerBehind() const noexcept { return workerLeftBehind; }

    /** Ends the run when the display has gone, from inside the display
        library's last call: an upload under way is stopped, and the attempt
        is recorded (and printed) as ended by the lost display. Nothing may
        be drawn or destroyed afterwards. */
    ExitStatus endOnLostDisplay();

    /** endOnLostDisplay of the current run, when there is one. */
    static ExitStatus endCurrentOnLostDisplay();

    /** The outcome line of an automatic update that ended this way before
        any run was made: a command line that cannot be followed, a display
        lost while the program started. */
    static juce::String lineWithoutRun (UpdateAttempt::Ending ending, const juce::String& filePath, int outputNumber);

    /** The status of a start that found another updater running. */
    static ExitStatus secondStartStatus (bool autoUpdate) noexcept;

    int getAttemptCount() const noexcept { return attemptCount; }

    /** The status for a script: the last attempt's; with none at all, the
        run was closed before anything completed. */
    ExitStatus getExitStatus() const noexcept;

private:
    /** What an attempt now would send, and where. */
    UpdateAttempt describe (const Output& output);

    /** The upload's end as the worker decided it, or a stop when it has not
        decided yet (decided now, once, so that nothing the worker does later
        can contradict it). */
    UpdateAttempt::Ending decideUploadEnd();

    void record (const UpdateAttempt& attempt);

    /** After any attempt but a completed upload, which quits every
        automatic update. */
    void quitIfUnattended();

    const bool autoUpdate;
    const OutcomeLine::Sink printLine;
    const QuitRequest requestQuit;
    bool unattended = false;
    std::optional<juce::uint32> stopDeadlineMs;
    bool workerLeftBehind = false;
    RunLog* log = nullptr;
    const FirmwareImage* image = nullptr;
    juce::String imageSha256;
    BasicSysexProtocolClass* worker = nullptr;
    UpdateAttempt runningAttempt;
    /** What awaitStart would have recorded, while its start is awaited. */
    std::optional<UpdateAttempt> awaitedStart;
    std::optional<UpdateAttempt> lastAttempt;
    int attemptCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateRun)
};
