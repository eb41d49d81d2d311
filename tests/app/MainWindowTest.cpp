#include "app/MainWindow.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
/** The real main window around a panel on fake ports, drawn with the
    program's classic look, counting the quit requests its close makes. */
struct Window
{
    explicit Window (const juce::String& commandLine, juce::StringArray portNames = { "A", "B" })
        : panel (commandLine, std::move (portNames))
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&classicLook);
        window = std::make_unique<MainWindow> (panel.release(), [this] { ++quitRequests; });
    }

    ~Window()
    {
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
        content().getMidiInterface().getOutputSelector().setSelectedId (outputId, juce::sendNotificationSync);
        pumpPostedMessages();
    }

    /** The colour the update button shows in its left part, clear of its text. */
    juce::Colour updateButtonPixel()
    {
        auto& button = content().getUpdateButton();
        const auto shot = content().createComponentSnapshot (content().getLocalBounds());
        return shot.getPixelAt (button.getX() + 10, button.getBounds().getCentreY());
    }

    juce::LookAndFeel_V2 classicLook;
    Panel panel;
    int quitRequests = 0;
    std::unique_ptr<MainWindow> window;
};

bool isLightRed (juce::Colour c)
{
    return c.getRed() > 200 && c.getRed() - c.getGreen() > 25 && c.getRed() - c.getBlue() > 25;
}

bool isGreen (juce::Colour c) { return c.getGreen() - c.getRed() > 25 && c.getGreen() - c.getBlue() > 25; }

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
    window.getConstrainer()->setBoundsForComponent (&window, before.withSize (770, 490), false, false, true, true);
    EXPECT_EQ (window.getBounds(), before);

    TempImage image ({ 0xf0, 0x01, 0x02, 0xf7 }, "Service Image.v2.syx");
    Window fromFile ("--file " + image.file.getFullPathName());
    EXPECT_EQ (fromFile.window->getName(), "Service Image.v2 version ");
}

TEST (MainWindow, UpdateButtonIsPaintedLightRedAndDeadUntilAnOutputIsChosen)
{
    Window w ("");
    auto& update = w.content().getUpdateButton();
    EXPECT_TRUE (isLightRed (w.updateButtonPixel())) << describe (w.updateButtonPixel());

    Window::click (update);
    EXPECT_TRUE (w.panel.alerts.entries.empty()) << "a disabled update button reacted";
    EXPECT_FALSE (w.content().isUploadRunning());
    EXPECT_TRUE (w.panel.log->getEvents().empty()) << "no port may be asked for";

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
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    Window::click (button);
    ASSERT_TRUE (help.isVisible());
    EXPECT_EQ (help.getWidth(), 550);
    EXPECT_EQ (help.getHeight(), 400);
    EXPECT_NEAR (help.getBounds().getCentreX(), screen.getCentreX(), 1);
    EXPECT_NEAR (help.getBounds().getCentreY(), screen.getCentreY(), 1);

    Window::click (button);
    EXPECT_FALSE (help.isVisible()) << "a second click must hide it";

    Window::click (button);
    ASSERT_TRUE (help.isVisible());
    help.closeButtonPressed();
    EXPECT_FALSE (help.isVisible());
    EXPECT_TRUE (w.window->isVisible());
    EXPECT_EQ (w.quitRequests, 0) << "closing the help window must not end the program";

    Window::click (button);
    EXPECT_TRUE (help.isVisible()) << "shown again after its own close";
}

TEST (MainWindow, TheRealBoxClosesOnReturnAndLeavesTheWindowWorking)
{
    Window w ("");
    bool pressed = false;

    // Return as a person presses it, once the box is up and holds the keyboard.
    std::function<void()> pressReturn = [&]
    {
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
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    Window::click (w.content().getHelpButton());
    EXPECT_TRUE (w.content().getHelpWindow().isVisible()) << "the window does not take clicks after the box";
    EXPECT_EQ (w.quitRequests, 0);
}

TEST (MainWindow, ClosingStopsTheUploadBeforeAskingOnceToQuit)
{
    Window w ("--autoupdate --outputid 1");
    ASSERT_TRUE (w.content().isUploadRunning());
    ASSERT_TRUE (pumpUntil ([&] { return w.panel.log->getMessages().size() >= 3; }));

    w.window->closeButtonPressed();
    EXPECT_FALSE (w.content().getProtocol()->isThreadRunning()) << "the worker must be gone before the quit request";
    EXPECT_EQ (w.quitRequests, 1);
    const auto sentAtClose = w.panel.log->getMessages().size();
    EXPECT_LT (sentAtClose, 495u);

    EXPECT_EQ (w.content().endRun(), ExitStatus::closedBeforeCompletion);
    EXPECT_EQ (w.panel.log->getMessages().size(), sentAtClose) << "sent after the close";
    ASSERT_EQ (w.panel.lines.entries.size(), 1u);
    const auto& line = w.panel.lines.entries[0].line;
    EXPECT_TRUE (line.startsWith ("NimboSwUpdater: outcome=closed status=9 ")) << line;
    EXPECT_TRUE (line.contains (" messages=" + juce::String ((int) sentAtClose) + " ")) << line;

    Window idle ("");
    idle.window->closeButtonPressed();
    EXPECT_EQ (idle.quitRequests, 1);
    EXPECT_EQ (idle.content().endRun(), ExitStatus::success);
}
