#pragma once

#include "protocol/ProtocolBaseClass.h"

#include <atomic>
#include <functional>

/** Streams a firmware image to the link as whole SysEx messages, at most
    one every pacingMs.

    Before the first send the whole image is checked; an image that is not a
    gapless run of complete SysEx messages is refused and nothing is sent. A
    send that the link reports as failed, or a link that has no open output,
    ends the upload at once. Either way
    the status says so and the outcome says which, never "completed". A stop
    request reaches every wait: the pauses here, the message-manager lock and
    the link's send give up within a few tens of milliseconds. Once the link
    has taken the last message the upload has completed: a stop that comes
    later only cuts the last pause short.
*/
class BasicSysexProtocolClass : public ProtocolBaseClass
{
public:
    /** The least time from the moment the link took one message to the
        moment it takes the next; the last message has it too before the
        upload is reported done. */
    static constexpr double pacingMs = 15.0;

    /** The least time between two progress values the worker publishes,
        apart from the last: each costs the window a repaint. */
    static constexpr double progressIntervalMs = 250.0;

    /** The longest a stop request waits for the worker: a send under way
        gives up within tens of milliseconds, so this is reached only by a
        driver that holds a send. Windows ends a program whose console was
        closed 5 s after telling it, and the run must have written its
        outcome line by then. */
    static constexpr int stopTimeoutMs = 4000;

    BasicSysexProtocolClass (InterfaceBaseClass* link, FirmwareImage* image);

    /** Its owner stops the worker first (the run does); should it still
        run, it is asked to stop here and waited for. It is never killed: a
        worker held in a driver call holds the link's lock, which everything
        after it would wait for (UpdateRun::leftWorkerBehind). */
    ~BasicSysexProtocolClass() override;

    void run() override;

    /** Starts an upload (message thread only); whoever starts one waits for
        the last one's end first. */
    void start();

    /** Called on the worker's thread each time the link has taken a
        message, with the counts so far; it must not wait for anything, or
        the pace waits with it. Set only while no upload runs. */
    std::function<void (juce::uint32 messages, juce::uint64 bytes)> onMessageSent;

    /** How many whole messages, and how many bytes, the last upload has sent
        so far (the device took them). */
    juce::uint32 getMessagesSent() const noexcept { return messagesSent.load(); }
    juce::uint64 getBytesSent() const noexcept { return bytesSent.load(); }

    /** Why the last upload's send failed; none when none did. */
    SendProblem getSendProblem() const noexcept { return sendProblem.load(); }

    /** Called on the worker's thread once the link took a whole message:
        its number from 1, its length, and when its first bytes were handed
        over, on juce::Time::getMillisecondCounterHiRes's clock and in
        milliseconds since the upload started. Set before start; the call
        must be quick and never wait: the next pause runs. */
    std::function<void (juce::uint32 number, juce::uint32 length, double handOffMs, double sinceStartMs)> onHandOff;

    /** The status texts the worker sets. */
    static const char* const uploadingText;
    static const char* const completedText;
    static const char* const sendFailedText;
    /** The status of a send that failed for this reason. */
    static juce::String sendFailedTextFor (SendProblem problem);
    static const char* const noOutputText;
    static const char* const outputClosedText;
    static const char* const stoppedText;
    static juce::String invalidImageText (const juce::String& problem);

private:
    /** Waits until the hi-res millisecond counter reaches deadlineMs, never
        less; returns early only when the thread is asked to stop, which a
        pause of pacingMs at most lets it see soon enough. */
    void waitUntil (double deadlineMs);

    /** Sleeps for ms at most (less by the system's wake-up latency). */
    static void sleepAtMost (double ms);

    /** Disables the link for the next send, under the message-manager lock;
        unless evenIfDisabled, only when it has been enabled meanwhile. False
        when the lock could not be had because the thread is asked to stop. */
    bool disableLink (bool evenIfDisabled);

    /** Ends an upload that did not complete: tells the user why, and makes the
        link usable again. The progress reached stays. */
    void endWithoutCompletion (UploadOutcome howItEnded, const juce::String& status);

    /** Leaves an upload that was asked to stop before its last byte was
        handed over: only the record of how it ended. */
    void stopHere();

    /** Publishes the fraction of the image handed over so far, which the
        loop publishes only a few times a second: how far the pedal got is
        what the user needs to judge an upload that ended short. */
    void publishProgressReached();

    bool setLinkEnabled (bool shouldBeEnabled);

    const juce::uint8* readPosition = nullptr;
    std::atomic<juce::uint32> messagesSent { 0 };
    std::atomic<juce::uint64> bytesSent { 0 };
    std::atomic<SendProblem> sendProblem { SendProblem::none };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicSysexProtocolClass)
};
