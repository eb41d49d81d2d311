// The main window and the X server: what the window manager is told, and a
// request from it that comes while nothing else happens on the display.
#include <gtest/gtest.h> // before Xlib's macros (None, Bool)

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "TestHelpers.h"
#include "app/MainWindow.h"

namespace
{
struct ShownWindow
{
    ShownWindow()
    {
        window = std::make_unique<MainWindow> (panel.release(), [this] { ++quitRequests; });
    }

    ::Window handle() const { return (::Window) window->getPeer()->getNativeHandle(); }

    Panel panel { "" };
    int quitRequests = 0;
    std::unique_ptr<MainWindow> window;
};

/** The window's WM_NORMAL_HINTS as Xlib lays them out: flags, x, y, width,
    height, min width, min height, max width, max height, ... */
std::vector<long> normalHints (::Window window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::XWindowSystemUtilities::GetXProperty hints (display, window, XA_WM_NORMAL_HINTS, 0, 18, false,
                                                      XA_WM_SIZE_HINTS);
    if (! hints.success || hints.data == nullptr)
        return {};

    auto* items = reinterpret_cast<const long*> (hints.data);
    return { items, items + hints.numItems };
}
} // namespace

TEST (MainWindowOnX11, TellsTheWindowManagerItsOneSizeWhereverJuceMovesIt)
{
    ShownWindow shown;
    pumpFor (100); // its first paint, where JUCE places the window again

    for (int move = 0; move < 2; ++move)
    {
        const auto hints = normalHints (shown.handle());
        ASSERT_GE (hints.size(), 9u);
        EXPECT_EQ (hints[0] & (PMinSize | PMaxSize), PMinSize | PMaxSize);
        EXPECT_EQ (std::vector<long> (hints.begin() + 5, hints.begin() + 9),
                   (std::vector<long> { 650, 400, 650, 400 }));

        shown.window->setTopLeftPosition (shown.window->getX() + 20, shown.window->getY() + 10);
        pumpPostedMessages();
    }
}

TEST (MainWindowOnX11, AnEventAlreadyReadFromTheServerIsHandledThoughNoOtherFollows)
{
    // A window manager's close request waits the same way; a bare Xvfb has no
    // WM_PROTOCOLS atom for JUCE to know one by, so a Tab key stands for it.
    ShownWindow shown;
    auto& list = shown.window->getContent().getMidiInterface().getOutputSelector();
    auto focused = [] { return juce::Component::getCurrentlyFocusedComponent(); };
    ASSERT_TRUE (pumpUntil ([&] { return focused() == &list; }));

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();

    XKeyEvent tab {};
    tab.type = 2; // KeyPress, a name JUCE takes back for its own class
    tab.window = shown.handle();
    tab.root = x.xRootWindow (display, x.xDefaultScreen (display));
    tab.time = CurrentTime;
    tab.keycode = x.xKeysymToKeycode (display, XK_Tab);
    tab.same_screen = True;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xSendEvent (display, tab.window, False, NoEventMask, reinterpret_cast<XEvent*> (&tab));

        // Waiting for a reply reads the key into Xlib's queue and leaves
        // nothing on the connection, as a pointer query at that moment does.
        x.xSync (display, False);
        ASSERT_GT (x.xEventsQueued (display, QueuedAlready), 0);
    }

    EXPECT_TRUE (pumpUntil ([&] { return focused() != &list; }, 3000)) << "the Tab key was not handled";
}

TEST (MainWindowOnX11, TheHelpWindowIsMappedWithItsPlaceOverTheMainWindowAlreadyHinted)
{
    // A window manager places a window by the hints it finds when the window
    // is mapped; a move that follows comes after it has placed the window.
    static ::Window watched = 0;
    static std::vector<long> hintsAtMap;
    static juce::X11Symbols::XMapWindow juceMap = nullptr;

    ShownWindow shown;
    auto& help = shown.window->getContent().getHelpWindow();
    watched = (::Window) help.getPeer()->getNativeHandle();
    hintsAtMap.clear();

    auto& x = *juce::X11Symbols::getInstance();
    juceMap = x.xMapWindow;
    x.xMapWindow = [] (::Display* display, ::Window window)
    {
        if (window == watched)
            hintsAtMap = normalHints (window);

        juceMap (display, window);
    };
    struct Restore
    {
        ~Restore() { juce::X11Symbols::getInstance()->xMapWindow = juceMap; }
    } restore;

    shown.window->setTopLeftPosition (40, 30);
    shown.window->getContent().getHelpButton().triggerClick();
    pumpPostedMessages();

    ASSERT_TRUE (help.isVisible());
    ASSERT_GE (hintsAtMap.size(), 5u) << "mapped without size hints, or not through JUCE";
    const auto expected = shown.window->getBounds().withSizeKeepingCentre (550, 400);
    EXPECT_EQ (hintsAtMap[0] & USPosition, USPosition);
    EXPECT_EQ (std::vector<long> (hintsAtMap.begin() + 1, hintsAtMap.begin() + 5),
               (std::vector<long> { expected.getX(), expected.getY(), expected.getWidth(), expected.getHeight() }));
}

TEST (MainWindowOnX11, AWindowAnotherClientDestroysAsksOnceToQuit)
{
    // JUCE goes on drawing into the window that is gone, and destroys it
    // again at the end: errors that JUCE ignores in the program, where it
    // puts in its own handler, and Xlib's default would end the test with.
    auto& x = *juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto previousHandler = x.xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

    {
        ShownWindow shown;
        auto* other = x.xOpenDisplay (nullptr);
        ASSERT_NE (other, nullptr);
        x.xDestroyWindow (other, shown.handle());
        x.xCloseDisplay (other);

        EXPECT_TRUE (pumpUntil ([&] { return shown.quitRequests > 0; }, 3000)) << "no quit request";
        EXPECT_EQ (shown.quitRequests, 1);
    }

    juce::XWindowSystemUtilities::ScopedXLock lock;
    x.xSync (display, False);
    x.xSetErrorHandler (previousHandler);
}
