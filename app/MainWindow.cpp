#include "app/MainWindow.h"

#include "NimboAppResources.h"
#include "app/WindowSizeHints.h"

MainWindow::MainWindow (std::unique_ptr<ContentComp> panel, QuitRequest requestQuitFunction)
    : juce::DocumentWindow (ContentComp::titleFor (panel->getFirmwareImage()), juce::Colour (0xffeff2f3),
                            juce::DocumentWindow::closeButton, true),
      requestQuit (std::move (requestQuitFunction)), content (*panel)
{
    setContentOwned (panel.release(), false);

#if JUCE_LINUX || JUCE_BSD
    // Task bars show this; Windows takes the icon from the executable's resources.
    setIcon (juce::ImageCache::getFromMemory (NimboAppResources::icon_png, NimboAppResources::icon_pngSize));
#endif

    // Resizable as far as JUCE is concerned, but only to the one size the
    // panel is laid out for, which the window manager is told too.
    setResizable (true, false);
    centreWithSize (650, 400);
    setResizeLimits (650, 400, 650, 400);
    WindowSizeHints::holdSize (*this);

    // The keyboard starts at the output list, the first step. A window that
    // took the focus itself would keep it whenever the system gives it back.
    setWantsKeyboardFocus (false);
    setVisible (true);
    grabKeyboardFocus();
    destroyWatch = std::make_unique<WindowDestroyWatch> (*this, [this] { closeButtonPressed(); });
}

MainWindow::~MainWindow() { WindowSizeHints::release (*this); }

void MainWindow::closeButtonPressed()
{
    content.getRun().stopUpload();
    requestQuit();
}
