/*
 * Tests the main window built around a panel on fake MIDI ports: its size and title, the update
 * button's colour and state, the help window, the keyboard round, the focus outlines and
 * accessible names, and above all how a close ends the run. The Window helper owns the panel, the
 * window and a count of quit requests, so a close can be checked without ending the test program.
 * HoldingPort keeps one message inside the worker's send until the stop arrives, which puts a
 * close exactly at a message boundary. Pixel checks read a snapshot of the content drawn with the
 * classic look.
 */
#include "app/MainWindow.h"
#include "TestHelpers.h"
#include "ui/NimboHelpWindowContentComp.h"

#include <gtest/gtest.h>

#if JUCE_WINDOWS
    #include "app/WineRepaintWorkaround.h"
#endif

namespace
{
/** The real main window around a panel on fake ports, drawn with the
    program's classic look, counting the quit requests its close makes. */
struct Window
{
    // The panel is built first from the command line, the port names and the callback that may
    // replace the fake ports; the window then takes what panel.release() yields, while panel stays
    // a member so its log, alerts and outcome lines can still be read.
    explicit Window (const juce::String& commandLine, juce::StringArray portNames = { "A", "B" },
                     std::function<void (FakePortDirectory&)> prepare = {})
        : panel (commandLine, std::move (portNames), std::move (prepare))
    {
        // Set before the window exists, so all of it is drawn with classicLook and the colour
        // checks see that look's colours.
        juce::LookAndFeel::setDefaultLookAndFeel (&classicLook);
        // The quit callback only counts, so a test can check that a close asks exactly once while
        // the test program keeps running.
        window = std::make_unique<MainWindow> (panel.release(), [this] { ++quitRequests; });
    }

    ~Window()
    {
        // The window goes first, while classicLook still exists; only then is the default look
        // cleared, since classicLook is destroyed with this struct.
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    ContentComp& content() { return window->getContent(); }

    /** Clicks as a person does, and waits until the click has been handled. */
    static void click (juce::Button& button)
    {
        button.triggerClick();
        pumpPostedMessages();
    }

    void choose (int outputId)
    {
        // sendNotificationSync runs the list's listeners inside the call; the pump then handles
        // whatever they posted, so the button's state is settled on return.
        content().getMidiInterface().getOutputSelector().setSelectedId (outputId, juce::sendNotificationSync);
        pumpPostedMessages();
    }

    /** The colour the update button shows in its left part, clear of its text. */
    juce::Colour updateButtonPixel()
    {
        auto& button = content().getUpdateButton();
        const auto shot = content().createComponentSnapshot (content().getLocalBounds());
        // The button's position is read in its parent's space, the content's, which the snapshot
        // covers from its origin; the pixel taken is 10 to the right of its left edge at half its
        // height.
        return shot.getPixelAt (button.getX() + 10, button.getBounds().getCentreY());
    }

    juce::LookAndFeel_V2 classicLook;
    Panel panel;
    int quitRequests = 0;
    std::unique_ptr<MainWindow> window;
};

/** A pedal that takes every message at once but holds one of them until the
    upload is asked to stop, then takes it (the stop came just after the
    handover) or not (just before): a close at that boundary, every time. */
class HoldingPort : public MidiOutputPort, private juce::Thread::Listener
{
public:
    // Shared between the test and the port; holding and taken are atomic because the worker writes
    // them while the test thread reads them, whereas heldMessage and takeHeldMessage are set
    // before the upload starts.
    struct State
    {
        int heldMessage = 0;
        bool takeHeldMessage = true;
        std::atomic<bool> holding { false };
        std::atomic<int> taken { 0 };
    };

    explicit HoldingPort (std::shared_ptr<State> stateToUse) : state (std::move (stateToUse)) {}

    // The message whose index, counted from 0 by taken, equals heldMessage blocks the worker: it
    // listens for its own exit signal, marks holding and waits with no timeout. With heldMessage 2
    // and three messages, messages 0 and 1 are taken at once; the third is then counted (taken
    // becomes 3) or refused (taken stays 2) after the stop.
    bool sendMessageNow (const juce::uint8*, int) override
    {
        if (state->taken == state->heldMessage)
        {
            auto* worker = juce::Thread::getCurrentThread();
            worker->addListener (this);
            state->holding = true;

            // The listener is added before this check, so a stop asked just before it is seen
            // here, and one asked after it wakes the wait; either way the held send ends once the
            // stop is asked.
            if (! worker->threadShouldExit())
                stopRequested.wait (-1);

            worker->removeListener (this);

            if (! state->takeHeldMessage)
                return false;
        }

        ++state->taken;
        return true;
    }

private:
    // Runs when the worker is told to exit, on the thread that tells it, and lets the held send go
    // on.
    void exitSignalSent() override { stopRequested.signal(); }

    std::shared_ptr<State> state;
    juce::WaitableEvent stopRequested;
};

/** Counts the times the window's peer paints it. */
struct PaintCounter : public juce::Component
{
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

// Red above 200 and more than 25 above both green and blue: (240, 200, 200) passes, (240, 220,
// 200) fails on green.
bool isLightRed (juce::Colour c)
{
    return c.getRed() > 200 && c.getRed() - c.getGreen() > 25 && c.getRed() - c.getBlue() > 25;
}

// Green more than 25 above both red and blue, with no bound on brightness.
bool isGreen (juce::Colour c) { return c.getGreen() - c.getRed() > 25 && c.getGreen() - c.getBlue() > 25; }

// Written without alpha, for the failure messages.
juce::String describe (juce::Colour c) { return c.toDisplayString (false); }
} // namespace

TEST (MainWindow, ShowsThePanelAtOneSizeTitledAfterTheImage)
{
    Window w ("");
    auto& window = *w.window;
    EXPECT_EQ (window.getName(), "Tremoran Roduza Delay version 1.0.01 - R473");
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (window.getWidth(), 650);
    EXPECT_EQ (window.getHeight(), 400);
    EXPECT_EQ (window.getContentComponent(), &w.content());
    EXPECT_NE (window.getCloseButton(), nullptr);
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_NEAR (window.getBounds().getCentreX(), screen.getCentreX(), 1);
    EXPECT_NEAR (window.getBounds().getCentreY(), screen.getCentreY(), 1);

    // Dragging the bottom-right corner out, as a person would.
    const auto before = window.getBounds();
    // The bottom-right corner is pulled 120 wider and 90 taller; the unchanged bounds show that
    // the window keeps its one size.
    window.getConstrainer()->setBoundsForComponent (&window, before.withSize (770, 490), false, false, true, true);
    EXPECT_EQ (window.getBounds(), before);

    TempImage image ({ 0xf0, 0x01, 0x02, 0xf7 }, "Service Image.v2.syx");
    Window fromFile ("--file " + image.file.getFullPathName());
    // An image from --file names the window by its file name without the .syx extension, followed
    // by " version " with nothing after it.
    EXPECT_EQ (fromFile.window->getName(), "Service Image.v2 version ");

    // A file that will not be sent does not name the window.
    TempImage broken ({ 0xf0, 0x01, 0x02 }, "Truncated.syx");
    Window fromBrokenFile ("--file " + broken.file.getFullPathName());
    EXPECT_EQ (fromBrokenFile.window->getName(), "Tremoran Roduza Delay version 1.0.01 - R473");
}

TEST (MainWindow, UpdateButtonIsPaintedLightRedAndDeadUntilAnOutputIsChosen)
{
    Window w ("");
    auto& update = w.content().getUpdateButton();
    EXPECT_TRUE (isLightRed (w.updateButtonPixel())) << describe (w.updateButtonPixel());

    Window::click (update);
    EXPECT_TRUE (w.panel.alerts.entries.empty()) << "a disabled update button reacted";
    EXPECT_FALSE (w.content().getRun().isUploadRunning());
    EXPECT_TRUE (w.panel.log->getEvents().empty()) << "no port may be asked for";

    // Choosing the second port enables the button and turns it green; the entry after the two
    // ports disables it again.
    w.choose (2);
    EXPECT_TRUE (update.isEnabled());
    EXPECT_TRUE (isGreen (w.updateButtonPixel())) << describe (w.updateButtonPixel());

    w.choose (3); // "(Disconnected)"
    EXPECT_FALSE (update.isEnabled());
    EXPECT_TRUE (isLightRed (w.updateButtonPixel())) << describe (w.updateButtonPixel());
    EXPECT_EQ (w.quitRequests, 0);
}

TEST (MainWindow, HelpButtonTogglesTheHelpWindowWhoseCloseOnlyHidesIt)
{
    Window w ("");
    auto& help = w.content().getHelpWindow();
    auto& button = w.content().getHelpButton();

    // Away from the middle of the screen, which is not the middle of the
    // main window then.
    w.window->setTopLeftPosition (40, 30);
    Window::click (button);
    ASSERT_TRUE (help.isVisible());
    EXPECT_EQ (help.getBounds(), w.window->getBounds().withSizeKeepingCentre (550, 400));

    Window::click (button);
    EXPECT_FALSE (help.isVisible()) << "a second click must hide it";

    // Moved before it is shown again, the help window is centred anew on the main window, not left
    // where it was.
    w.window->setTopLeftPosition (300, 200);
    Window::click (button);
    ASSERT_TRUE (help.isVisible());
    EXPECT_EQ (help.getBounds(), w.window->getBounds().withSizeKeepingCentre (550, 400));
    help.closeButtonPressed();
    EXPECT_FALSE (help.isVisible());
    EXPECT_TRUE (w.window->isVisible());
    EXPECT_EQ (w.quitRequests, 0) << "closing the help window must not end the program";

    Window::click (button);
    EXPECT_TRUE (help.isVisible()) << "shown again after its own close";
}

TEST (MainWindow, EscapeHidesTheHelpWindowAndGivesTheKeyboardBackToHelp)
{
    Window w ("");
    auto& help = w.content().getHelpWindow();
    auto& editor = dynamic_cast<NimboHelpWindowContentComp&> (*help.getContentComponent()).getEditor();
    Window::click (w.content().getHelpButton());
    ASSERT_TRUE (help.isVisible());

    // Where a person reading the text has the keyboard.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            // Grabbing is repeated in the pump until the editor really holds the focus.
            editor.grabKeyboardFocus();
            return editor.hasKeyboardFocus (false);
        }));
    // The key goes to the help window's peer, as the system delivers it; handleKeyPress returns
    // true when some component used it.
    EXPECT_TRUE (help.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (help.isVisible());
    EXPECT_TRUE (pumpUntil ([&] { return w.content().getHelpButton().hasKeyboardFocus (false); }))
        << "the keyboard is with nothing";
    EXPECT_EQ (w.quitRequests, 0);
}

TEST (MainWindow, TheRealBoxClosesOnReturnAndLeavesTheWindowWorking)
{
    Window w ("");
    bool pressed = false;

    // Return as a person presses it, once the box is up and holds the keyboard.
    std::function<void()> pressReturn = [&]
    {
        // pressReturn is queued before modalBox runs, so it first runs inside the box's modal
        // loop; until a modal alert window is showing with a peer it queues itself again every 10
        // ms. It refers to itself by reference, which holds because it lives in this test until
        // the box has returned.
        auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

        if (box == nullptr || ! box->isShowing() || box->getPeer() == nullptr)
            return juce::Timer::callAfterDelay (10, pressReturn);

        EXPECT_EQ (box->getName(), "File x.syx not found");
        // Through the box's window, as the key reaches it from the system.
        pressed = box->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    };
    juce::MessageManager::callAsync (pressReturn);

    UserAlert::modalBox() (juce::MessageBoxIconType::WarningIcon, "File x.syx not found", "The updater will use ...");
    EXPECT_TRUE (pressed) << "the box returned without Return";
    // After Return nothing stays modal, so the click below can reach the main window.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    Window::click (w.content().getHelpButton());
    EXPECT_TRUE (w.content().getHelpWindow().isVisible()) << "the window does not take clicks after the box";
    EXPECT_EQ (w.quitRequests, 0);
}

TEST (MainWindow, ClosingStopsTheUploadBeforeAskingOnceToQuit)
{
    Window w ("--autoupdate --outputid 1");
    ASSERT_TRUE (w.content().getRun().isUploadRunning());
    // Waiting for three sent messages puts the close in the middle of the upload.
    ASSERT_TRUE (pumpUntil ([&] { return w.panel.log->getMessages().size() >= 3; }));

    w.window->closeButtonPressed();
    EXPECT_FALSE (w.content().getProtocol()->isThreadRunning()) << "the worker must be gone before the quit request";
    EXPECT_EQ (w.quitRequests, 1);
    const auto sentAtClose = w.panel.log->getMessages().size();
    // The count at the close is below the bound, so the upload was cut off; it stays the same
    // after end because the worker had already stopped inside closeButtonPressed.
    EXPECT_LT (sentAtClose, 495u);

    EXPECT_EQ (w.content().getRun().end(), ExitStatus::closedBeforeCompletion);
    EXPECT_EQ (w.panel.log->getMessages().size(), sentAtClose) << "sent after the close";
    ASSERT_EQ (w.panel.lines.entries.size(), 1u);
    const auto& line = w.panel.lines.entries[0].line;
    EXPECT_TRUE (line.startsWith ("NimboSwUpdater: outcome=closed status=9 ")) << line;
    EXPECT_TRUE (line.contains (" messages=" + juce::String ((int) sentAtClose) + " ")) << line;

    // A window with no upload still asks once to quit, and without --autoupdate end reports
    // success.
    Window idle ("");
    idle.window->closeButtonPressed();
    EXPECT_EQ (idle.quitRequests, 1);
    EXPECT_EQ (idle.content().getRun().end(), ExitStatus::success);
}

TEST (MainWindow, ACloseAtTheLastMessageEndsTheRunAsTheCaptionSays)
{
    // The image's messages are 9, 20 and 9 bytes long, as the byte counts 38 and 29 show, so
    // heldMessage 2 is the last one.
    TempImage image (makeImage ({ 9, 20, 9 }));

    // Four cases: the last message taken or refused, each reached through the close button or
    // through end alone; each must give exactly one outcome line and a caption that agree with
    // what the port did.
    for (const bool lastMessageTaken : { true, false })
    {
        for (const bool throughTheCloseButton : { true, false })
        {
            auto held = std::make_shared<HoldingPort::State>();
            held->heldMessage = 2;
            held->takeHeldMessage = lastMessageTaken;
            Window w ("--autoupdate --outputid 1 --file " + image.file.getFullPathName(), { "A", "B" },
                      [held] (FakePortDirectory& ports)
                      { ports.makePort = [held] (int) { return std::make_unique<HoldingPort> (held); }; });
            ASSERT_TRUE (pumpUntil ([&] { return held->holding.load(); }));

            // The close button, then the quit it asks for; or the quit alone,
            // as a signal or the session's end may bring it.
            if (throughTheCloseButton)
            {
                w.window->closeButtonPressed();
                pumpPostedMessages();
            }

            const auto status = w.content().getRun().end();
            const auto caption = w.content().getProgressLabel().getText();
            ASSERT_EQ (w.panel.lines.entries.size(), 1u);
            const auto& line = w.panel.lines.entries[0].line;

            if (lastMessageTaken)
            {
                EXPECT_EQ (status, ExitStatus::success);
                EXPECT_TRUE (line.startsWith ("NimboSwUpdater: outcome=completed status=0 ")) << line;
                EXPECT_TRUE (line.endsWith (" messages=3 bytes=38 midi=fake reason=-")) << line;
                EXPECT_EQ (caption, "Update progress: Update completed");
                EXPECT_EQ (w.content().getProgressValue(), 1.0);
            }
            else
            {
                EXPECT_EQ (status, ExitStatus::closedBeforeCompletion);
                EXPECT_TRUE (line.startsWith ("NimboSwUpdater: outcome=closed status=9 ")) << line;
                EXPECT_TRUE (line.endsWith (" messages=2 bytes=29 midi=fake reason=quit")) << line;
                EXPECT_EQ (caption, "Update progress: " + juce::String (BasicSysexProtocolClass::stoppedText));
            }

            // Work the worker posted before the end must not change the caption or print a second
            // line once end has recorded it.
            pumpPostedMessages();
            EXPECT_EQ (w.content().getProgressLabel().getText(), caption) << "changed after the end was recorded";
            EXPECT_EQ (w.panel.lines.entries.size(), 1u);
        }
    }
}

TEST (MainWindow, TheKeyboardStartsAtTheOutputListAndGoesRoundItUpdateAndHelp)
{
    TempImage image (makeImage ({ 9, 20, 9 }));
    Window w ("--file " + image.file.getFullPathName());
    auto& window = *w.window;
    auto& list = w.content().getMidiInterface().getOutputSelector();
    auto& update = w.content().getUpdateButton();
    auto& help = w.content().getHelpButton();
    auto focused = [] { return juce::Component::getCurrentlyFocusedComponent(); };
    auto nameOf = [] (juce::Component* c) { return c == nullptr ? juce::String ("nothing") : c->getName(); };

    // The focus lands on the list once the window is up; pumpUntil waits for it.
    ASSERT_TRUE (pumpUntil ([&] { return focused() == &list; })) << nameOf (focused()) << " has the focus";

    // As the keys come from the system, to whatever has the focus.
    auto press = [&] (const juce::KeyPress& key)
    {
        window.getPeer()->handleKeyPress (key);
        pumpPostedMessages();
    };
    const juce::KeyPress tab (juce::KeyPress::tabKey);
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

    // A disabled update button is passed over, and the round closes.
    press (tab);
    EXPECT_EQ (focused(), &help) << nameOf (focused());
    press (tab);
    EXPECT_EQ (focused(), &list) << nameOf (focused());
    press (shiftTab);
    EXPECT_EQ (focused(), &help) << nameOf (focused());

    w.choose (1);
    ASSERT_TRUE (update.isEnabled());
    // createKeyboardFocusTraverser lists every component that can take the focus, in order; with
    // update enabled it is exactly the three controls.
    const auto order = window.createKeyboardFocusTraverser()->getAllComponents (&window);
    EXPECT_EQ (order, (std::vector<juce::Component*> { &list, &update, &help })) << "nothing else takes the focus";

    // Four tabs go round the three controls and back to the list.
    for (auto* expected : std::initializer_list<juce::Component*> { &list, &update, &help, &list })
    {
        press (tab);
        EXPECT_EQ (focused(), expected) << nameOf (focused());
    }

    // Two Shift+Tabs from the list go back over help to update.
    press (shiftTab);
    press (shiftTab);
    ASSERT_EQ (focused(), &update) << nameOf (focused());

    // Return on update starts the upload; the focus comes back to the list
    // once it has ended, and Space on update starts the next one.
    // The upload is short: it may have ended within the key's own handling,
    // so what shows that the key started one is the attempt it leaves.
    auto uploadEnded = [&] (int attempts)
    {
        return pumpUntil (
            [&]
            { return w.content().getRun().getAttemptCount() == attempts && ! w.content().getRun().isUploadRunning(); });
    };
    press (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (uploadEnded (1));
    // Each upload sends three messages: 3 after the first, 6 after the second.
    EXPECT_EQ (w.panel.log->getMessages().size(), 3u);
    EXPECT_EQ (focused(), &list) << nameOf (focused());

    press (tab);
    ASSERT_EQ (focused(), &update) << nameOf (focused());
    press (juce::KeyPress (juce::KeyPress::spaceKey));
    ASSERT_TRUE (uploadEnded (2));
    EXPECT_EQ (w.panel.log->getMessages().size(), 6u);

    press (shiftTab);
    ASSERT_EQ (focused(), &help) << nameOf (focused());
    press (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_TRUE (w.content().getHelpWindow().isVisible());
    EXPECT_EQ (w.quitRequests, 0);
}

TEST (MainWindow, TheFocusedControlIsOutlinedAndEveryControlHasAnAccessibleName)
{
    Window w ("");
    auto& list = w.content().getMidiInterface().getOutputSelector();
    auto& update = w.content().getUpdateButton();
    auto& help = w.content().getHelpButton();
    w.choose (2);
    ASSERT_TRUE (update.isEnabled());

    // A point of the outline: inside the edge of a button, at the edge of the list.
    auto outlinePixel = [&] (juce::Component& c)
    {
        const auto shot = w.content().createComponentSnapshot (w.content().getLocalBounds());
        // Buttons are sampled 2 pixels inside their left edge and the list at its edge (x 0), each
        // at half height; getLocalPoint turns the point into the content's space, which the
        // snapshot uses.
        const auto at = w.content().getLocalPoint (&c, juce::Point<int> (&c == &list ? 0 : 2, c.getHeight() / 2));
        return shot.getPixelAt (at.x, at.y);
    };

    for (auto* control : std::initializer_list<juce::Component*> { &list, &update, &help })
    {
        control->grabKeyboardFocus();
        ASSERT_TRUE (control->hasKeyboardFocus (false));
        EXPECT_EQ (outlinePixel (*control), PanelKeyboard::focusColour) << control->getName();

        for (auto* other : std::initializer_list<juce::Component*> { &list, &update, &help })
        {
            if (other != control)
            {
                EXPECT_NE (outlinePixel (*other), PanelKeyboard::focusColour)
                    << other->getName() << " without the focus";
            }
        }
    }

    struct Expected
    {
        juce::Component* control;
        juce::AccessibilityRole role;
        juce::String title;
    };

    // JUCE names a list by the entry it shows; what the list is for is its
    // description.
    for (const auto& [control, role, title] :
         { Expected { &list, juce::AccessibilityRole::comboBox, "B" },
           Expected { &update, juce::AccessibilityRole::button, "Update" },
           Expected { &help, juce::AccessibilityRole::button, "Help" },
           Expected { &w.content().getProgressBar(), juce::AccessibilityRole::progressBar, "Update progress" } })
    {
        // The list's title is "B" because choose (2) picked the second of the ports "A" and "B".
        auto* handler = control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << title;
        EXPECT_EQ (handler->getRole(), role) << title;
        EXPECT_EQ (handler->getTitle(), title);
    }

    EXPECT_TRUE (list.getAccessibilityHandler()->getDescription().startsWith ("MIDI output: "))
        << list.getAccessibilityHandler()->getDescription();
    const auto description = update.getAccessibilityHandler()->getDescription();
    EXPECT_TRUE (description.contains ("Sends the firmware")) << description;
    EXPECT_TRUE (description.contains ("update mode")) << description;
}

TEST (MainWindow, ShowsPaintsAndClosesWhileTheMidiServiceDoesNotAnswer)
{
    // holdScans keeps the fake MIDI service from answering the output list; delay is taken out of
    // the prepare callback so the test can watch the held scan and later release it.
    std::shared_ptr<ScanDelay> delay;
    auto window = std::make_unique<Window> ("--autoupdate --outputid 2", juce::StringArray { "A", "B" },
                                            [&delay] (FakePortDirectory& ports)
                                            {
                                                delay = ports.delay;
                                                delay->holdScans (60000);
                                            });
    auto& w = *window;
    auto& link = w.content().getMidiInterface();
    // Kept as its own copy so it can still be read after window.reset destroys the Window.
    const auto log = w.panel.log;

    // The window is up while an automatic update waits: the list holds one entry and no upload
    // runs, since its output is not yet known.
    EXPECT_TRUE (w.window->isShowing());
    EXPECT_EQ (delay->scansAnswered, 0) << "shown only once the service answered";
    EXPECT_TRUE (link.getOutputLabel().getText().contains ("asking the MIDI service"))
        << link.getOutputLabel().getText();
    EXPECT_EQ (link.getOutputSelector().getNumItems(), 1);
    EXPECT_FALSE (w.content().getRun().isUploadRunning());

    // Painted as the program paints, under Wine too.
#if JUCE_WINDOWS
    WineRepaintWorkaround::startIfRunningUnderWine();
#endif
    // Laid on the content, the counter shows that painting still happens while the scan is held:
    // each repaint must reach paint.
    PaintCounter counter;
    w.content().addAndMakeVisible (counter);
    counter.setBounds (0, 0, 8, 8);

    for (int paintsBefore : { 0, 1 })
    {
        counter.repaint();
        EXPECT_TRUE (pumpUntil ([&] { return counter.paints > paintsBefore; })) << "the window is not painted";
    }

    // The close is made once the scan is known to be held, so it comes while the service is
    // silent.
    ASSERT_TRUE (pumpUntil ([&] { return delay->scansHeld == 1; })) << "the list was not asked for";
    w.window->closeButtonPressed();
    EXPECT_EQ (w.quitRequests, 1);
    EXPECT_EQ (w.content().getRun().end(), ExitStatus::closedBeforeCompletion);
    // end records the awaited automatic update as closed, although no upload started.
    EXPECT_EQ (w.panel.lines.entries.size(), 1u) << "a script learns that the run ended";

    // What the quit then does, while the service still holds the scan.
    const auto closing = juce::Time::getMillisecondCounterHiRes();
    // Destroying the Window must not wait for the held scan (it has to take under 5000 ms), and
    // the directory must stay alive while that scan still uses it.
    window.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 5000.0);
    EXPECT_EQ (delay->scansAnswered, 0) << "the close waited for the service";
    EXPECT_FALSE (delay->directoryGone) << "the directory went while a scan used it";
    EXPECT_TRUE (log->getEvents().empty());

    // The scan left behind lets go of the directory once the service answers.
    delay->release();
    EXPECT_TRUE (pumpUntil ([&] { return delay->directoryGone.load(); }));
}
