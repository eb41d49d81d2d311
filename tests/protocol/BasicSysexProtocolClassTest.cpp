/*
 * Tests BasicSysexProtocolClass's upload worker against a RecordingLink. Upload places a byte
 * vector in a FirmwareImage, builds the protocol on the link and attaches an Observed listener.
 * Observed records each progress value and status text the protocol broadcasts. Each test calls
 * start, pumps the message thread until the worker thread stops, then checks the link's recorded
 * messages, their time gaps, and the protocol's outcome, status, progress and counters.
 */
#include "protocol/BasicSysexProtocolClass.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Runs on the message thread for each change broadcast. messagesAtFull stores the link's message
// count whenever progress reads exactly 1.0, so a test can prove that 100 % never shows before the
// last message has gone.
struct Observed : public juce::ChangeListener
{
    explicit Observed (ProgressClass& p) : progress (p) { progress.addChangeListener (this); }
    ~Observed() override { progress.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        values.push_back (progress.getProgress());
        statuses.push_back (progress.getStatusText());
        // An exact compare is enough here: published values are whole hundredths (checked below),
        // and 1.0 is exactly representable.
        if (progress.getProgress() == 1.0)
            messagesAtFull.push_back (messageCount ? messageCount() : 0);
    }

    ProgressClass& progress;
    std::function<size_t()> messageCount;
    std::vector<double> values;
    std::vector<juce::String> statuses;
    std::vector<size_t> messagesAtFull;
};

struct Upload
{
    explicit Upload (std::vector<juce::uint8> bytesToSend) : bytes (std::move (bytesToSend))
    {
        // An empty image gets a null data pointer with size 0, rather than whatever data() returns
        // for an empty vector.
        image.data = bytes.empty() ? nullptr : bytes.data();
        image.size = (juce::int64) bytes.size();
        protocol = std::make_unique<BasicSysexProtocolClass> (&link, &image);
        observed = std::make_unique<Observed> (*protocol);
        // The lambda captures this, so an Upload must stay where it was built; a copy would count
        // the original's link.
        observed->messageCount = [this] { return link.getMessageCount(); };
    }

    // The listener goes first because its destructor removes itself from the protocol. The
    // protocol then goes while the link and image it was given still exist.
    ~Upload()
    {
        observed.reset();
        protocol.reset();
    }

    bool runToEnd (int timeoutMs = 20000)
    {
        // If the worker has not stopped by the timeout, this returns false without the extra
        // pumping. Otherwise pumpFor (20) delivers change broadcasts the worker queued at its end.
        // The comma expression then yields true.
        return pumpUntil ([this] { return ! protocol->isThreadRunning(); }, timeoutMs) && (pumpFor (20), true);
    }

    std::vector<juce::uint8> bytes;
    RecordingLink link;
    FirmwareImage image { "test", "1", 0 };
    std::unique_ptr<BasicSysexProtocolClass> protocol;
    std::unique_ptr<Observed> observed;
};

// n times give n - 1 gaps. Fewer than two times give none, so the loops over the gaps check
// nothing.
std::vector<double> gapsOf (const std::vector<double>& times)
{
    std::vector<double> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        gaps.push_back (times[i] - times[i - 1]);
    return gaps;
}
} // namespace

// One full upload of the built-in image, checked from every side at once.
TEST (SysexUpload, BuiltInImageGoesOutWholeInOrderAndPaced)
{
    Upload upload (builtInImageBytes());
    EXPECT_EQ (upload.protocol->getStatusText(), "");
    EXPECT_EQ (upload.protocol->getThreadName(), "Protocol Thread");

    upload.protocol->start();
    ASSERT_TRUE (upload.runToEnd());

    const auto messages = upload.link.getMessages();
    // A 9-byte message at each end and 493 of 599 bytes between them: 18 + 493 * 599 = 295325
    // bytes, as getBytesSent must report below.
    ASSERT_EQ (messages.size(), 495u);
    EXPECT_EQ (messages.front().size(), 9u);
    EXPECT_EQ (messages.back().size(), 9u);

    std::vector<juce::uint8> joined;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        // Indices 1 to 493 are the middle messages; 0 and 494 are the 9-byte ends already checked.
        if (i > 0 && i < 494)
        {
            ASSERT_EQ (messages[i].size(), 599u) << i;
        }
        joined.insert (joined.end(), messages[i].begin(), messages[i].end());
    }
    // Equal bytes prove that no byte was lost, repeated or reordered across message boundaries.
    EXPECT_EQ (joined, upload.bytes);

    // The pauses never fall short, as the worker measures them nor as the
    // link sees the sends come (paced from the send's return, as this link
    // does not tell when it handed a message over).
    for (auto gap : gapsOf (upload.link.getWorkerSendTimes()))
        ASSERT_GE (gap, 15.0);
    for (auto gap : gapsOf (upload.link.getSendTimes()))
        ASSERT_GE (gap, 15.0);

    // About 30 values over the 7.4 s, with the status texts: not one a
    // percent, as each costs the window a repaint.
    const auto& values = upload.observed->values;
    EXPECT_GE (values.size(), 10u) << "the bar moves during the upload";
    EXPECT_LE (values.size(), 40u);
    for (size_t i = 0; i < values.size(); ++i)
    {
        // A value rounded to hundredths must equal itself, so every published value is a whole
        // percent.
        EXPECT_EQ (values[i], std::round (values[i] * 100.0) / 100.0);
        // The first value is compared with 0, each later one with the value before it: the bar
        // never moves back.
        EXPECT_GE (values[i], i > 0 ? values[i - 1] : 0.0);
    }
    for (auto count : upload.observed->messagesAtFull)
        EXPECT_EQ (count, 495u) << "100 % only once every byte has gone";

    EXPECT_EQ (upload.observed->statuses.front(), "Uploading firmware");
    EXPECT_EQ (upload.protocol->getStatusText(), "Update completed");
    EXPECT_EQ (upload.protocol->getProgress(), 1.0);
    EXPECT_EQ (upload.protocol->getUploadOutcome(), UploadOutcome::completed);
    EXPECT_EQ (upload.protocol->getMessagesSent(), 495u);
    EXPECT_EQ (upload.protocol->getBytesSent(), 295325u);
    EXPECT_TRUE (upload.link.isEnabled());
}

// A thread held up between its stamp and the hand-off (a loaded machine)
// must not give the device the next message early: the pause runs from the
// moment the device took the first bytes.
TEST (SysexUpload, PausesRunFromTheHandOffHoweverLateItCame)
{
    std::vector<juce::uint8> bytes;
    // Thirty minimal four-byte sysex messages, so the pauses dominate the timing.
    for (int i = 0; i < 30; ++i)
        bytes.insert (bytes.end(), { 0xF0, 0x01, 0x02, 0xF7 });

    Upload upload (bytes);
    // For every even n passed to it, the link hands the message over 9 ms after the worker's
    // stamp. Gaps of at least 15 ms between hand-offs therefore show that the pause is timed from
    // the hand-off, not from the stamp.
    upload.link.handOffLagMs = [] (size_t n) { return n % 2 == 0 ? 9 : 0; };
    upload.protocol->start();
    ASSERT_TRUE (upload.runToEnd());

    const auto handOffs = upload.link.getHandOffTimes();
    ASSERT_EQ (handOffs.size(), 30u);
    for (auto gap : gapsOf (handOffs))
        ASSERT_GE (gap, 15.0);
}

TEST (SysexUpload, SecondStartAfterCompletionSendsEverythingAgainFromTheFirstByte)
{
    Upload upload (makeImage ({ 9, 30, 9 }));
    upload.protocol->start();
    ASSERT_TRUE (upload.runToEnd());
    ASSERT_EQ (upload.link.getMessageCount(), 3u);
    upload.observed->values.clear();

    upload.protocol->start();
    // start must reset progress synchronously; a value left at 1.0 from the first run would fail
    // here.
    EXPECT_EQ (upload.protocol->getProgress(), 0.0) << "0 is published before the worker runs";
    EXPECT_FALSE (upload.protocol->hasUploadEnded());
    ASSERT_TRUE (upload.runToEnd());

    const auto messages = upload.link.getMessages();
    ASSERT_EQ (messages.size(), 6u);
    // The second run's first and last messages repeat the first run's, so it restarted from byte
    // 0.
    EXPECT_EQ (messages[3], messages[0]);
    EXPECT_EQ (messages[5], messages[2]);
    EXPECT_EQ (upload.protocol->getStatusText(), "Update completed");
}

TEST (SysexUpload, StopMidUploadEndsWithoutCompletionAndLeavesTheLinkDisabled)
{
    // Forty 20-byte messages, long enough to stop mid-way after at least five.
    Upload upload (makeImage (std::vector<int> (40, 20)));
    upload.protocol->start();
    ASSERT_TRUE (pumpUntil ([&] { return upload.link.getMessageCount() >= 5; }));

    upload.protocol->signalThreadShouldExit();
    ASSERT_TRUE (upload.runToEnd (2000));

    EXPECT_LT (upload.link.getMessageCount(), 40u);
    EXPECT_EQ (upload.protocol->getStatusText(), BasicSysexProtocolClass::stoppedText);
    EXPECT_FALSE (upload.link.isEnabled());
    EXPECT_EQ (upload.protocol->getUploadOutcome(), UploadOutcome::stopped);
    // The expected value is the fraction reached, e.g. n / 40 for n messages sent, passed through
    // the same publishing rounding.
    EXPECT_EQ (upload.protocol->getProgress(), ProgressClass::toPublishedValue (upload.link.getMessageCount() / 40.0))
        << "the bar keeps what was reached";
}

TEST (SysexUpload, ALinkEnabledAgainDuringTheUploadIsDisabledBeforeTheNextMessage)
{
    Upload upload (makeImage (std::vector<int> (40, 20)));
    upload.protocol->start();
    ASSERT_TRUE (pumpUntil ([&] { return upload.link.getMessageCount() >= 3; }));

    upload.link.setEnabled (true);
    ASSERT_TRUE (upload.runToEnd());
    ASSERT_EQ (upload.link.getMessageCount(), 40u);

    // Enabled while a send is under way, or in the moment between the
    // worker's look and its send, one message goes out with the link
    // enabled; none after it.
    const auto enabled = upload.link.getEnabledAtSends();
    // At most one send may see the link enabled; any more would mean the worker did not disable it
    // again before the next message.
    EXPECT_LE (std::count (enabled.begin(), enabled.end(), true), 1);
    EXPECT_TRUE (upload.link.isEnabled()) << "enabled again once the upload completed";
}

TEST (SysexUpload, AStopDuringTheLastPauseComesAfterEveryByteWasHandedOverSoTheUploadCompleted)
{
    // Asked on the worker's thread right after the hand-off, before the pause.
    Upload upload (makeImage ({ 599 }));
    // The hook runs on the worker thread after each hand-off. With a single message, the stop
    // arrives only after every byte is out.
    upload.protocol->onHandOff = [&] (juce::uint32, juce::uint32, double, double)
    { upload.protocol->signalThreadShouldExit(); };
    upload.protocol->start();
    ASSERT_TRUE (upload.runToEnd (2000));

    EXPECT_EQ (upload.protocol->getUploadOutcome(), UploadOutcome::completed);
    EXPECT_EQ (upload.protocol->getStatusText(), BasicSysexProtocolClass::completedText);
    EXPECT_EQ (upload.protocol->getProgress(), 1.0);
    EXPECT_EQ (upload.protocol->getMessagesSent(), 1u);
}

TEST (SysexUpload, SingleMessageImageCompletes)
{
    Upload upload ({ 0xF0, 0x01, 0x02, 0xF7 });
    upload.protocol->start();
    ASSERT_TRUE (upload.runToEnd());
    EXPECT_EQ (upload.link.getMessageCount(), 1u);
    EXPECT_EQ (upload.protocol->getStatusText(), "Update completed");
}

TEST (SysexUpload, BadImagesSendNothingAndEndWithTheirOwnStatus)
{
    // The good image is messages of 9, 20 and 9 bytes, 38 bytes in all. Each bad variant changes
    // it in one way.
    auto good = makeImage ({ 9, 20, 9 });
    auto strayAfter = good;
    strayAfter.push_back (0x00);
    // Dropping the last byte leaves the final message without its end.
    auto noEnd = std::vector<juce::uint8> (good.begin(), good.end() - 1);
    auto highByte = good;
    // Byte 15 lies inside the second message, which spans bytes 9 to 28; 0xF0 there is a status
    // byte amid data.
    highByte[15] = 0xF0;

    for (const auto& bytes : { std::vector<juce::uint8> {}, strayAfter, noEnd, highByte })
    {
        Upload upload (bytes);
        upload.protocol->start();
        ASSERT_TRUE (upload.runToEnd());

        EXPECT_EQ (upload.link.getMessageCount(), 0u);
        EXPECT_TRUE (upload.protocol->getStatusText().startsWith ("Invalid firmware file, nothing was sent ("))
            << upload.protocol->getStatusText();
        EXPECT_EQ (upload.protocol->getProgress(), 0.0);
        EXPECT_EQ (upload.protocol->getUploadOutcome(), UploadOutcome::invalidImage);
        EXPECT_TRUE (upload.link.isEnabled());
    }
}

TEST (SysexUpload, FailedSendOrMissingOutputEndsTheUploadWithoutCompletion)
{
    {
        Upload upload (makeImage (std::vector<int> (10, 30)));
        // After 3 of 10 thirty-byte messages, progress is 0.3 and 3 * 30 = 90 bytes are counted.
        upload.link.failAfterMessages = 3;
        upload.protocol->start();
        ASSERT_TRUE (upload.runToEnd());

        EXPECT_EQ (upload.link.getMessageCount(), 3u);
        EXPECT_EQ (upload.protocol->getStatusText(),
                   BasicSysexProtocolClass::sendFailedTextFor (SendProblem::deviceError));
        EXPECT_EQ (upload.protocol->getProgress(), 0.3) << "the percentage reached stays";
        EXPECT_EQ (upload.protocol->getUploadOutcome(), UploadOutcome::sendFailed);
        EXPECT_EQ (upload.protocol->getMessagesSent(), 3u);
        EXPECT_EQ (upload.protocol->getBytesSent(), 90u);
        EXPECT_TRUE (upload.link.isEnabled());
    }

    Upload upload (makeImage ({ 9, 9 }));
    // With no ready output the upload ends before any send.
    upload.link.ready = false;
    upload.protocol->start();
    ASSERT_TRUE (upload.runToEnd());
    EXPECT_EQ (upload.link.getMessageCount(), 0u);
    EXPECT_EQ (upload.protocol->getStatusText(), BasicSysexProtocolClass::noOutputText);
    EXPECT_EQ (upload.protocol->getUploadOutcome(), UploadOutcome::noOutput);
}

TEST (SysexUpload, DestroyingARunningProtocolStopsItPromptly)
{
    // Two hundred 30-byte messages, so the upload is still running when the protocol is destroyed.
    auto bytes = makeImage (std::vector<int> (200, 30));

    {
        // While the worker is mid-upload.
        Upload upload (bytes);
        upload.protocol->start();
        ASSERT_TRUE (pumpUntil ([&] { return upload.link.getMessageCount() >= 2; }));
        const auto before = juce::Time::getMillisecondCounterHiRes();
        upload.observed.reset();
        upload.protocol.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 2000.0);
    }

    // While the worker waits for the message thread, which is not pumping.
    Upload upload (bytes);
    upload.protocol->start();
    // The message thread is not pumped, so the worker is still waiting for it. Destruction must
    // end that wait within 1 s, with nothing sent.
    juce::Thread::sleep (50);
    const auto before = juce::Time::getMillisecondCounterHiRes();
    upload.observed.reset();
    upload.protocol.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1000.0) << "the lock request gives up on a stop";
    EXPECT_EQ (upload.link.getMessageCount(), 0u);
}
