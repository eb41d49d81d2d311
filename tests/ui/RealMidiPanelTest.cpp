// The panel and the main window on the system's own MIDI service, as a person
// uses them: run inside the end-to-end VM (tests/e2e, tests/usb) against the
// real ALSA sequencer, a receiver or a USB pedal, which check what arrived.
// Each test says which situation the script has set up for it, through the
// environment; without it, the test is skipped.
//   NIMBO_REAL_MIDI_OUTPUT   the name of the output to choose
//   NIMBO_REAL_MIDI_CASE     what the script did to it: "takes-all", "held",
//                            "unplugs" (and is then plugged in again) or
//                            "stalls"
//   NIMBO_REAL_MIDI_SIGNALS  a folder where test and script leave each other
//                            files when a step is done
#include "TestHelpers.h"
#include "app/MainWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    return value == nullptr ? juce::String() : juce::String::fromUTF8 (value);
}

/** The real main window on the real MIDI service, drawn with the program's
    look, counting its quit requests. */
struct RealWindow
{
    RealWindow()
        : outputName (environment ("NIMBO_REAL_MIDI_OUTPUT")), signals (environment ("NIMBO_REAL_MIDI_SIGNALS"))
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&classicLook);
        window =
            std::make_unique<MainWindow> (std::make_unique<ContentComp> (CommandLineOptions (""), nullptr,
                                                                         alerts.recorder(), lines.recorder (alerts)),
                                          [this] { ++quitRequests; });
    }

    ~RealWindow()
    {
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    ContentComp& panel() { return window->getContent(); }
    juce::ComboBox& list() { return panel().getMidiInterface().getOutputSelector(); }

    /** The id of the output in the list now, 0 when it is not listed. */
    int listedId()
    {
        for (int i = 0; i < list().getNumItems(); ++i)
            if (list().getItemText (i) == outputName)
                return list().getItemId (i);

        return 0;
    }

    /** Waits for the output to be listed (the list follows the system by
        itself) and chooses it as a person does; false if it never came. */
    bool choose()
    {
        if (! pumpUntil ([this] { return listedId() != 0; }, 30000))
            return false;

        list().setSelectedId (listedId(), juce::sendNotificationSync);
        pumpPostedMessages();
        return true;
    }

    void clickUpdate()
    {
        panel().getUpdateButton().triggerClick();
        pumpPostedMessages();
    }

    bool waitForUploadEnd()
    {
        return pumpUntil ([this] { return ! panel().getRun().isUploadRunning(); }, 300000);
    }

    juce::String caption() { return panel().getProgressLabel().getText(); }

    /** Tells the script that this step is done. */
    void signal (const char* step) { juce::File (signals).getChildFile (step).create(); }

    /** Waits for the script to say that its step is done. */
    bool awaitSignal (const char* step, int timeoutMs)
    {
        return pumpUntil ([&] { return juce::File (signals).getChildFile (step).exists(); }, timeoutMs);
    }

    const juce::String outputName;
    const juce::String signals;
    juce::LookAndFeel_V2 classicLook;
    AlertLog alerts;
    LineLog lines;
    int quitRequests = 0;
    std::unique_ptr<MainWindow> window;
};

/** Skips the test unless the script has set up this case. */
#define NIMBO_REQUIRE_CASE(name)                      \
    if (environment ("NIMBO_REAL_MIDI_CASE") != name) \
    GTEST_SKIP() << "for the end-to-end VM's case \"" << name << "\" only"

bool isLightRed (juce::Colour c)
{
    return c.getRed() > 200 && c.getRed() - c.getGreen() > 25 && c.getRed() - c.getBlue() > 25;
}

bool isGreen (juce::Colour c) { return c.getGreen() - c.getRed() > 25 && c.getGreen() - c.getBlue() > 25; }

juce::Colour updateButtonPixel (ContentComp& panel)
{
    auto& button = panel.getUpdateButton();
    return panel.createComponentSnapshot (panel.getLocalBounds())
        .getPixelAt (button.getX() + 10, button.getBounds().getCentreY());
}

const juce::String disconnected = "(Disconnected)";
} // namespace

TEST (RealMidiPanel, ChoosingTheOutputAndClickingUpdateSendsEveryMessage)
{
    NIMBO_REQUIRE_CASE ("takes-all");
    RealWindow w;
    EXPECT_FALSE (w.panel().getUpdateButton().isEnabled());
    EXPECT_TRUE (isLightRed (updateButtonPixel (w.panel())));

    ASSERT_TRUE (w.choose()) << w.outputName << " is not listed";
    ASSERT_TRUE (w.panel().getUpdateButton().isEnabled()) << "the output did not open";
    EXPECT_TRUE (isGreen (updateButtonPixel (w.panel())));

    w.clickUpdate();
    ASSERT_TRUE (w.panel().getRun().isUploadRunning());
    EXPECT_FALSE (w.list().isEnabled()) << "the output could be changed during the upload";
    ASSERT_TRUE (w.waitForUploadEnd());

    EXPECT_EQ (w.panel().getProtocol()->getUploadOutcome(), UploadOutcome::completed);
    EXPECT_EQ (w.panel().getProtocol()->getMessagesSent(), 495u);
    EXPECT_EQ (w.caption(), "Update progress: Update completed");
    EXPECT_TRUE (w.alerts.entries.empty());
    EXPECT_EQ (w.quitRequests, 0) << "a person's update leaves the program running";
}

TEST (RealMidiPanel, AnOutputAnotherProgramHoldsIsToldBusyAndLeftAlone)
{
    NIMBO_REQUIRE_CASE ("held");
    RealWindow w;
    ASSERT_TRUE (w.choose()) << w.outputName << " is not listed";

    ASSERT_EQ (w.alerts.entries.size(), 1u);
    EXPECT_EQ (w.alerts.entries[0].title, "MIDI output in use");
    EXPECT_TRUE (w.alerts.entries[0].message.startsWith ("\"" + w.outputName + "\" is in use by another program"));
    EXPECT_EQ (w.list().getText(), disconnected);
    EXPECT_FALSE (w.panel().getUpdateButton().isEnabled());
    EXPECT_TRUE (isLightRed (updateButtonPixel (w.panel())));
}

TEST (RealMidiPanel, AnUnplugFailsTheUploadAndTheReplugPedalTakesTheWholeImage)
{
    NIMBO_REQUIRE_CASE ("unplugs");
    RealWindow w;
    ASSERT_TRUE (w.choose()) << w.outputName << " is not listed";
    w.clickUpdate();
    ASSERT_TRUE (w.waitForUploadEnd());

    // The pedal unplugged itself during the upload: the send under way
    // failed, or the output was found gone.
    const auto outcome = w.panel().getProtocol()->getUploadOutcome();
    EXPECT_TRUE (outcome == UploadOutcome::sendFailed || outcome == UploadOutcome::outputClosed);
    EXPECT_LT (w.panel().getProtocol()->getMessagesSent(), 495u);
    const auto failureCaption = w.caption();
    EXPECT_TRUE (failureCaption.startsWith ("Update progress: Update failed: ")) << failureCaption;
    // A device that went away, as the kernel says it: the cable first.
    EXPECT_TRUE (w.panel().getAdviceLabel().getText().startsWith (
        "Check the cable. To try again, start the pedal in update mode"))
        << w.panel().getAdviceLabel().getText();
    EXPECT_TRUE (w.list().isEnabled());
    EXPECT_TRUE (pumpUntil ([&] { return w.list().getText() == disconnected && w.listedId() == 0; }, 10000))
        << "the list shows \"" << w.list().getText() << "\" and still offers the pedal: " << w.listedId();
    EXPECT_FALSE (w.panel().getUpdateButton().isEnabled());
    EXPECT_TRUE (isLightRed (updateButtonPixel (w.panel())));

    // Plugged in again: listed by itself, chosen, and updated in the same run.
    w.signal ("unplug-seen");
    ASSERT_TRUE (w.choose()) << "the replugged pedal was not listed within 30 s";
    EXPECT_EQ (w.caption(), failureCaption) << "the failure must stay told until the next upload";
    w.clickUpdate();
    ASSERT_TRUE (w.waitForUploadEnd());
    EXPECT_EQ (w.panel().getProtocol()->getUploadOutcome(), UploadOutcome::completed);
    EXPECT_EQ (w.panel().getProtocol()->getMessagesSent(), 495u);
    EXPECT_TRUE (w.alerts.entries.empty());
}

TEST (RealMidiPanel, ClosingTheWindowWhileAStalledPedalHoldsASendEndsTheUpload)
{
    NIMBO_REQUIRE_CASE ("stalls");
    RealWindow w;
    ASSERT_TRUE (w.choose()) << w.outputName << " is not listed";
    w.clickUpdate();
    ASSERT_TRUE (pumpUntil ([&] { return w.panel().getProtocol()->getMessagesSent() >= 20; }, 60000));

    w.signal ("stall-now");
    ASSERT_TRUE (w.awaitSignal ("stalled", 60000)) << "the script did not stall the pedal";

    // At one message per 15 ms, a second without one is a send held by the
    // pedal (the driver's buffer takes the first few after the stall).
    auto& protocol = *w.panel().getProtocol();
    auto sent = protocol.getMessagesSent();
    auto since = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (protocol.getMessagesSent() != sent)
            {
                sent = protocol.getMessagesSent();
                since = now;
            }

            return now - since >= 1000.0;
        },
        60000))
        << "the sends never stopped";
    ASSERT_TRUE (w.panel().getRun().isUploadRunning());

    const auto closeStart = juce::Time::getMillisecondCounterHiRes();
    w.window->closeButtonPressed();
    const auto closeMs = juce::Time::getMillisecondCounterHiRes() - closeStart;
    std::cout << "close with a held send took " << closeMs << " ms after message " << sent << std::endl;

    EXPECT_FALSE (protocol.isThreadRunning()) << "the worker outlived the close";
    EXPECT_EQ (w.quitRequests, 1);
    EXPECT_EQ (protocol.getMessagesSent(), sent) << "the held message counted as sent";
    EXPECT_EQ (w.panel().getRun().end(), ExitStatus::success);
    w.signal ("closed");
}
